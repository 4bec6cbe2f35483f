#pragma once
// FIELD's ground cut, without GL: how much of a row's dark ground the row in
// front of it hides from the camera. The field lies on the floor (y 0) with
// `columns` columns from x -width/2 to width/2 and `rows` rows from z 0 (the
// newest, in front) back to z -depth; row r's ridge at column c stands
// value(r, c) * height high. Painted from the back, every row's ground reached down to
// the floor and lay under most of the rows in front of it: many layers deep
// over the lower half of the picture, most of the frame on a software
// renderer. A point of row r's ground is hidden when the line from the eye to
// it passes through row r - 1's ground (the floor up to its ridge), which is
// drawn after it: so each column's ground starts where that stops. The cut is
// taken a little low (the lowest ridge along each piece), so it never hides
// what the eye sees.
#include <algorithm>
#include <cmath>

namespace zk {

struct FieldGrid {
    int rows, columns;
    float width, depth;
    float x(int c) const { return -width * 0.5f + width * c / (columns - 1); }
    float z(int r) const { return -depth * r / (rows - 1); }
};

// Fills bottom[0..columns) with the height up to which row r's ground is hidden
// at each column (0: nothing hidden). `hiders` rows in front are looked at;
// eye is the camera in the field's space.
template <class Value>
void fieldHiddenGround(const FieldGrid& g, int r, int hiders, const float eye[3], Value value, float height,
                       float* bottom) {
    for (int c = 0; c < g.columns; ++c)
        bottom[c] = 0.0f;
    const float step = g.width / (g.columns - 1);
    for (int front = r - 1; front >= 0 && front >= r - hiders; --front) {
        // Where the line from the eye to row r meets the front row's plane.
        const float share = (eye[2] - g.z(front)) / (eye[2] - g.z(r));
        auto meet = [&](int c) { return eye[0] + share * (g.x(c) - eye[0]); };
        // The front row's ridge between columns, straight from one to the next.
        auto ridgeAt = [&](float px) {
            const float u = (px - g.x(0)) / step;
            const int k = std::min(g.columns - 2, std::max(0, static_cast<int>(u)));
            const float f = u - k;
            return (value(front, k) * (1.0f - f) + value(front, k + 1) * f) * height;
        };
        // The front row's lowest ridge over [a, b]; off the field nothing hides.
        auto lowest = [&](float a, float b) {
            if (a > b) std::swap(a, b);
            if (a < g.x(0) || b > g.x(g.columns - 1)) return -1.0f;
            float h = std::min(ridgeAt(a), ridgeAt(b));
            for (int k = static_cast<int>(std::ceil((a - g.x(0)) / step)); k < g.columns && g.x(k) < b; ++k)
                h = std::min(h, value(front, k) * height);
            return h;
        };
        float previous = -1.0f; // the lowest ridge along the piece to the left
        for (int c = 0; c < g.columns; ++c) {
            const float right = c + 1 < g.columns ? lowest(meet(c), meet(c + 1)) : -1.0f;
            const float h = c == 0 ? right : c + 1 == g.columns ? previous : std::min(previous, right);
            previous = right;
            if (h < 0.0f) continue;
            // Hidden up to the height where the eye's line crosses that ridge.
            bottom[c] = std::max(bottom[c], std::min(eye[1] + (h - eye[1]) / share, value(r, c) * height));
        }
    }
}

} // namespace zk

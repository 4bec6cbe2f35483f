// PARTICLES: a starfield flying at the viewer (mode 0), a fountain bursting
// from a point (mode 1) or a swirl of orbiting sparks (mode 2), drawn as
// sprites (a texture from data\tex, or soft-edged points without one).
#include "ModuleKit.h"

namespace {

using namespace zk;

// A text parameter, texture, names the sprite image. This one list also builds the layouts array,
// so the fields and layouts keep the same order.
#define PARTICLES_PARAMS(X)                                                                                  \
    X(int, mode)                                                                                             \
    X(int, count)                                                                                            \
    X(float, speed)                                                                                          \
    X(float, size)                                                                                           \
    X(float, spread)                                                                                         \
    X(float, red)                                                                                            \
    X(float, green)                                                                                          \
    X(float, blue)                                                                                           \
    X(float, alpha)                                                                                          \
    X(float, huespread)                                                                                      \
    X(float, spin)                                                                                           \
    X(float, gravity)                                                                                        \
    X(float, centrex)                                                                                        \
    X(float, centrey)                                                                                        \
    X(int, opaque)                                                                                           \
    X(text, texture)
struct ParticlesParams {
    PARTICLES_PARAMS(ZK_FIELD)
};

const int MAX_PARTICLES = 4096;

// The fields change meaning with the mode. In mode 0, x and y are offsets and z is depth. In mode
// 1 they are position and velocity with age and life. In mode 2, x is an angle, y an orbit radius
// and z a brightness.
struct Particle {
    float x, y, z;
    float vx, vy;
    float age, life;
    float hue;
};

struct ParticlesState {
    Particle particles[MAX_PARTICLES];
    // The seed must stay nonzero, since every xor-shift of 0 gives 0 and random() would then
    // return 0 forever.
    unsigned seed = 2463534242u;
    int mode = -1; // the mode the particles were laid out for
    NamedTexture texture;

    float random() { // 0..1
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        // The top 24 bits are divided by 2^24, so the result is at least 0 and always below 1.
        return (seed >> 8) / 16777216.0f;
    }
    float signedRandom() { return random() * 2.0f - 1.0f; }

    // When scatter is true (the first layout), depths and ages are spread out so particles don't
    // all start together. Respawns pass false, and life always falls in 0.6..1.6 seconds.
    void spawn(Particle& q, int how, float spread, float speed, bool scatter) {
        q.hue = random();
        q.age = 0.0f;
        q.life = 0.6f + random();
        if (how == 0) {
            q.x = signedRandom() * spread;
            q.y = signedRandom() * spread;
            q.z = scatter ? 0.05f + random() * 0.95f : 1.0f;
        } else if (how == 1) {
            const float a = random() * 2.0f * PI;
            const float v = speed * (0.3f + 0.7f * random());
            q.x = q.y = 0.0f;
            q.vx = std::cos(a) * v;
            q.vy = std::sin(a) * v;
            q.z = 0.5f;
            if (scatter) q.age = random() * q.life;
        } else {
            q.x = random() * 2.0f * PI;     // angle
            q.y = 0.1f + random() * spread; // orbit radius
            q.z = 0.3f + 0.7f * random();   // brightness
        }
    }
};

void particlesKill(ModuleDescriptor* m) {
    guardedVoid([&] {
        // The texture is released while the state still exists; only then is the state destroyed.
        if (ParticlesState* s = state<ParticlesState>(m)) s->texture.release(m);
        destroyState<ParticlesState>(m);
    });
}

void particlesReset(ModuleDescriptor* m) {
    guardedVoid([&] {
        // Only marks the layout as stale, so the next render lays every particle out again for the
        // current mode.
        if (ParticlesState* s = state<ParticlesState>(m)) s->mode = -1;
    });
}

void particlesRender(ModuleDescriptor* m) {
    guardedVoid([&] {
        ParticlesState* s = state<ParticlesState>(m);
        if (!s) return;
        const ParticlesParams p = params<ParticlesParams>(m);
        const int mode = clampi(p.mode, 0, 2);
        const int count = clampi(p.count, 0, MAX_PARTICLES);
        const float speed = clampf(p.speed, -20.0f, 20.0f, 0.0f);
        // A spread of 0 becomes 1; any other value is kept within 0.01..4.
        const float spread = p.spread == 0.0f ? 1.0f : clampf(p.spread, 0.01f, 4.0f, 1.0f);
        const float size = clampf(p.size, 0.0f, 1.0f, 0.0f);
        const float gravity = clampf(p.gravity, -20.0f, 20.0f, 0.0f);
        const float huespread = unit(p.huespread);
        const float alpha = unit(p.alpha);
        const float dt = frameTime(m);
        const float now = timeNow(m);
        const float base[3] = {unit(p.red), unit(p.green), unit(p.blue)};

        // Lays out all MAX_PARTICLES, not just count, so raising count later brings in particles
        // that are already scattered.
        if (s->mode != mode) {
            for (int i = 0; i < MAX_PARTICLES; ++i)
                s->spawn(s->particles[i], mode, spread, speed, true);
            s->mode = mode;
        }
        // Move them on.
        for (int i = 0; i < count; ++i) {
            Particle& q = s->particles[i];
            if (mode == 0) {
                // Depth falls by half the speed each second. At speed 1, a particle goes from z 1
                // to 0.05 in 1.9 s.
                q.z -= speed * dt * 0.5f;
                if (q.z <= 0.05f || q.z > 1.0f) {
                    s->spawn(q, 0, spread, speed, false);
                    // With negative speed z grows, and a respawn at z 1 would pass 1 again on the
                    // next frame. Starting near, at 0.06, lets it travel outward instead.
                    if (speed < 0.0f) q.z = 0.06f;
                }
            } else if (mode == 1) {
                q.age += dt;
                q.vy -= gravity * dt;
                q.x += q.vx * dt;
                q.y += q.vy * dt;
                // A particle is respawned at the centre once its life ends or it drifts more than
                // 8 units away.
                if (q.age > q.life || std::fabs(q.x) > 8.0f || std::fabs(q.y) > 8.0f)
                    s->spawn(q, 1, spread, speed, false);
            } else {
                // Angular speed falls with radius: at radius 0.3, the angle moves by 2 speed dt.
                // fmod keeps the angle within ±2π in either direction.
                q.x = std::fmod(q.x + speed * dt / (0.2f + q.y), 2.0f * PI);
            }
        }

        const unsigned tex = s->texture.use(m, p.texture);
        SavedState saved;
        // shaderSetup and shaderFinish must get the same string, so it is held in blend.
        const char* blend = p.opaque ? "BAa" : "B11";
        shaderSetup(m, blend);
        flat();
        const float aspectRatio = aspect(m);
        glTranslatef(clampf(p.centrex, -4.0f, 4.0f, 0.0f), clampf(p.centrey, -4.0f, 4.0f, 0.0f), 0);
        // The rotation applies to vertices first, then x is divided by the aspect and the result
        // is moved to the centre. Spin turns the field while sprites stay square on wide targets.
        glScalef(1.0f / aspectRatio, 1, 1);
        glRotatef(angle(p.spin) * 180.0f / PI, 0, 0, 1);
        // A sprite is a few pixels to a few dozen across, its texture a soft
        // blob: the nearer mipmap alone looks the same as a blend of two and
        // halves the lookups.
        const TextureMinFilter filter(tex, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_LINEAR);
        if (tex) {
            glEnable(GL_TEXTURE_2D);
            glBindTexture(GL_TEXTURE_2D, tex);
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        }
        glBegin(GL_QUADS);
        for (int i = 0; i < count; ++i) {
            const Particle& q = s->particles[i];
            float x, y, half, bright;
            if (mode == 0) {
                // Perspective divide by depth. q.x 0.5 at z 0.25 lands at x 2, with half = size ×
                // 0.2 and bright 0.75.
                x = q.x / q.z;
                y = q.y / q.z;
                half = size * 0.05f / q.z;
                bright = 1.0f - q.z;
            } else if (mode == 1) {
                x = q.x;
                y = q.y;
                // Sprites shrink to half size and fade to nothing over their life.
                half = size * 0.05f * (1.0f - 0.5f * q.age / q.life);
                bright = 1.0f - q.age / q.life;
            } else {
                const float wobble = 1.0f + 0.15f * std::sin(now * 1.7f + q.y * 9.0f);
                x = std::cos(q.x) * q.y * wobble;
                y = std::sin(q.x) * q.y * wobble;
                half = size * 0.05f * q.z;
                bright = q.z;
            }
            if (half > 0.5f) half = 0.5f;
            // The negated test also skips a NaN brightness. Sprites beyond 3 units are culled.
            if (!(bright > 0.0f) || std::fabs(x) > 3.0f || std::fabs(y) > 3.0f) continue;
            float tint[3];
            // The hue drifts by 0.05 turns a second, and huespread moves the colour from the base
            // toward that hue.
            hue(q.hue + now * 0.05f, tint);
            const float a = alpha * bright;
            glColor4f(base[0] + (tint[0] - base[0]) * huespread, base[1] + (tint[1] - base[1]) * huespread,
                      base[2] + (tint[2] - base[2]) * huespread, a);
            if (tex) {
                glTexCoord2f(0, 0);
                glVertex2f(x - half, y - half);
                glTexCoord2f(1, 0);
                glVertex2f(x + half, y - half);
                glTexCoord2f(1, 1);
                glVertex2f(x + half, y + half);
                glTexCoord2f(0, 1);
                glVertex2f(x - half, y + half);
            } else {
                // Without a sprite: a small diamond, bright in the middle.
                glVertex2f(x, y - half);
                glVertex2f(x + half, y);
                glVertex2f(x, y + half);
                glVertex2f(x - half, y);
            }
        }
        glEnd();
        shaderFinish(m, blend);
    });
}

// PARTICLES registers a kill, which frees the texture, and a reset, which forces a new layout.
ModuleDescriptor descriptors[] = {
    ModuleType("PARTICLES", particlesRender)
        .keeps<ParticlesState>()
        .kill(particlesKill)
        .reset(particlesReset),
};
const char* const layouts[] = {PARTICLES_PARAMS(ZK_LAYOUT)};

} // namespace

ZK_EXPORTS(descriptors, layouts)

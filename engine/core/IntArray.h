/*
 * A growable int array that owns its buffer. Copying is deleted, so two arrays never free the same
 * buffer.
 */
#pragma once
// Growable array of 32-bit integers, growing like PtrArray. Out-of-range
// removals are ignored.
class IntArray {
  public:
    IntArray();
    ~IntArray();
    IntArray(const IntArray&) = delete;
    IntArray& operator=(const IntArray&) = delete;

    // Grows by kGrowth only when full, then returns the new element's index.
    int add(int value) {
        if (count_ == capacity_) grow();
        items_[count_] = value;
        return count_++;
    }
    void addZeros(int n);
    // get and set check no bounds, so i must be below getCount.
    int get(int i) const { return items_[i]; }
    void set(int i, int value) { items_[i] = value; }
    int* data() { return items_; }
    const int* data() const { return items_; }
    int getCount() const { return count_; }
    int getCapacity() const { return capacity_; }
    void clear() { count_ = 0; }
    int find(int value) const;
    void resize(int n);
    void removeAt(int i);

  private:
    void grow();

    int* items_;
    int count_;
    int capacity_;
};

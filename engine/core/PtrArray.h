#pragma once
// Growable array of untyped pointers. The array owns its buffer, not the
// objects; typed lists built on it destroy their elements themselves.
class PtrArray {
  public:
    PtrArray();
    ~PtrArray();
    PtrArray(const PtrArray&) = delete;
    PtrArray& operator=(const PtrArray&) = delete;

    int add(void* item);                         // returns the index it went to
    void* get(int i) const { return items_[i]; } // no range check: callers keep i < count
    void set(int i, void* item) { items_[i] = item; }
    int getCount() const { return count_; }
    int getCapacity() const { return capacity_; }
    void clear() { count_ = 0; }
    int find(const void* item) const; // lowest index holding item, or -1
    void resize(int n);               // new buffer of n slots; count cut to n
    void removeAt(int i);             // throws "Out of bounds removal" i outside 0..count-1

  private:
    void** items_;
    int count_;
    int capacity_;
};

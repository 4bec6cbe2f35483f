#pragma once
// Case-insensitive text dictionary: an unbalanced binary tree with greater keys
// on the left, so index 0 is the greatest key and indices run in descending
// key order. Keys are folded to lower case (at most 1023 characters; longer
// keys are cut). Values are copies of any length.
class StrMap {
  public:
    StrMap() = default;
    ~StrMap();
    StrMap(const StrMap&) = delete;
    StrMap& operator=(const StrMap&) = delete;

    void set(const char* key, const char* value);
    const char* get(const char* key) const;                // owned by the map; null when absent
    void setPrefix(const char* prefix, const char* value); // every key starting with prefix
    void clear();
    int getCount() const;
    const char* getKey(int index) const; // null when index is not below the count
    const char* getValue(int index) const;

  private:
    struct Node;
    Node* root_ = nullptr;
    const Node* nodeAt(int index) const;
    static int countTree(const Node* n);
};

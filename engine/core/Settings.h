#pragma once
// The preferences tree: text values under slash-path keys ("gl/fullscreen"),
// typed getters with caller defaults, loaded from and saved to one text file
// (key, tab, value, tab, description per line).

// Told of every key stored or loaded, with its value as given: the owner of a
// setting that must take effect at once (the engine connects the analyser).
typedef void (*SettingStoredFn)(void* context, const char* key, const char* value);

struct SettingNode {
    SettingNode* left = nullptr;  // keys that sort before this one
    SettingNode* right = nullptr; // keys that sort after this one
    char key[256];
    char value[256];
    char description[256]; // third column of the file; nothing else reads it
};

class CSettings {
  public:
    enum { TEXT_MAX = 255 }; // longer keys, values and descriptions are cut

    CSettings();
    ~CSettings();
    CSettings(const CSettings&) = delete;
    CSettings& operator=(const CSettings&) = delete;

    // Every store goes through here: logs "CSettings::SET", tells the store
    // listener, creates a missing key with the warning "Key does not exist".
    void SET(const char* key, const char* value);
    void setInt(const char* key, int value);
    void setFloat(const char* key, float value);

    // The node's own buffer (it changes when the key is stored again), or def.
    const char* getString(const char* key, const char* def) const;
    int getInt(const char* key, int def) const;
    float getFloat(const char* key, float def) const;

    // 0 after reading (every line is told to the store listener), -1 when the
    // file cannot be opened.
    int load(const char* path);
    void save(const char* path); // throws ZeltException when the file cannot be created

    const SettingNode* root() const { return root_; }

    // The one store listener (null: none). Not owned.
    void setStoreListener(SettingStoredFn listener, void* context) {
        listener_ = listener;
        listenerContext_ = context;
    }

  private:
    SettingNode* find(const char* key) const;
    SettingNode* insert(const char* key, const char* value, const char* description);

    void tellListener(const char* key, const char* value) const {
        if (listener_) listener_(listenerContext_, key, value);
    }

    SettingNode* root_;
    SettingStoredFn listener_ = nullptr;
    void* listenerContext_ = nullptr;
};

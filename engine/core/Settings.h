#pragma once
// The preferences tree: text values under slash-path keys ("gl/fullscreen"),
// typed getters with caller defaults, loaded from and saved to one text file
// (key, tab, value, tab, description per line).

// The analyser's nine band parameters. They are zero at process start and are
// changed only by storing (or loading) one of the nine "sound/sound?_*" keys.
struct SoundBandParams {
    float min[3]; // first spectrum index of bands a, b, c
    float max[3]; // end index (exclusive)
    float mul[3]; // gain
};
SoundBandParams& soundBandParams();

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

    // Every store goes through here: logs "CSettings::SET", feeds the band
    // table, creates a missing key with the warning "Key does not exist".
    void SET(const char* key, const char* value);
    void setInt(const char* key, int value);
    void setFloat(const char* key, float value);

    // The node's own buffer (it changes when the key is stored again), or def.
    const char* getString(const char* key, const char* def) const;
    int getInt(const char* key, int def) const;
    float getFloat(const char* key, float def) const;

    int load(const char* path); // 0 after reading, -1 when the file cannot be opened
    void save(const char* path); // throws ZeltException when the file cannot be created

    const SettingNode* root() const { return root_; }

  private:
    SettingNode* find(const char* key) const;
    SettingNode* insert(const char* key, const char* value, const char* description);

    SettingNode* root_;
};

#pragma once
// A fresh directory for one test, removed with everything in it afterwards.
// Paths are given in the engine's form (backslashes) where the engine reads them.
#include <string>

class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; } // ends with a separator
    std::string file(const std::string& name) const { return path_ + name; }

    // Whole files in text mode, as the engine reads and writes them (line ends
    // are "\r\n" on disk on Windows and "\n" in the text either way).
    std::string read(const std::string& name) const;
    void write(const std::string& name, const std::string& content) const;

  private:
    std::string path_;
};

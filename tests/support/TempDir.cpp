/*
 * Creates a new directory under the system temp directory and removes it recursively when
 * destroyed; read and write use text-mode streams on names inside it.
 */
#include "tests/support/TempDir.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

TempDir::TempDir() {
    static int serial = 0;
    fs::path base = fs::temp_directory_path();
    for (;;) {
        // create_directory returns false when the name already exists, so a clash just tries the
        // next random number and counter.
        fs::path p = base / ("zelt-test-" + std::to_string(std::rand()) + "-" + std::to_string(++serial));
        std::error_code ec;
        if (fs::create_directory(p, ec)) {
            path_ = p.string();
            break;
        }
    }
    path_ += static_cast<char>(fs::path::preferred_separator);
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing if removal fails.
    fs::remove_all(path_, ec);
}

std::string TempDir::read(const std::string& name) const {
    std::ifstream in(file(name));
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void TempDir::write(const std::string& name, const std::string& content) const {
    std::ofstream out(file(name));
    out << content;
}

#pragma once
// Test helper: a throw-away data folder, empty or filled with a copy of the project's own
// KexData, and a data manager created on it for the test's lifetime.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "content/data_manager.h"
#include "vex/testing/temp_folder.h"

namespace KexLib::Testing {

class DataFolderTest : public ::testing::Test {
protected:
    void TearDown() override { DataManager::Destroy(); }

    std::string Folder() const { return temp_.Path() + "/KexData"; }
    std::string FilePath(const std::string& name) const { return Folder() + "/" + name; }

    void MakeFolder() { std::filesystem::create_directories(Folder()); }
    void CopyDefaultData() {
        std::filesystem::copy(std::string(KORVAL_SOURCE_DIR) + "/KexData", Folder(),
                              std::filesystem::copy_options::recursive);
    }
    void Write(const std::string& name, const std::string& bytes) {
        MakeFolder();
        std::ofstream out(FilePath(name), std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    std::string Read(const std::string& name) const {
        std::ifstream in(FilePath(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    bool Exists(const std::string& name) const { return std::filesystem::exists(FilePath(name)); }

    bool Create() { return DataManager::CreateInstance(Folder().c_str(), ""); }
    DataManager& Manager() { return *DataManager::Instance(); }

    Vex::Testing::TempFolder temp_;
};

} // namespace KexLib::Testing

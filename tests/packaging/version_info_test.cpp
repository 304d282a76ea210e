// The version resource of the DLL and of the program, as Windows reads it for the file's
// properties: the product, its version from the build, and what each file is.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The files lie beside the test program, in the build's root.
std::string beside_this_program(const char* name) {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, sizeof path);
  std::string dir(path);
  dir.resize(dir.find_last_of("\\/") + 1);
  return dir + name;
}

class VersionInfo {
 public:
  explicit VersionInfo(const std::string& path) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
    if (size == 0) return;
    data_.resize(size);
    if (!GetFileVersionInfoA(path.c_str(), 0, size, data_.data())) data_.clear();
  }
  bool found() const { return !data_.empty(); }

  const VS_FIXEDFILEINFO* fixed() {
    void* value = nullptr;
    UINT length = 0;
    if (!found() || !VerQueryValueA(data_.data(), "\\", &value, &length) ||
        length < sizeof(VS_FIXEDFILEINFO))
      return nullptr;
    return static_cast<const VS_FIXEDFILEINFO*>(value);
  }

  // A text of the language and code page the file names first.
  std::string text(const char* key) {
    struct Translation {
      WORD language;
      WORD code_page;
    };
    void* value = nullptr;
    UINT length = 0;
    if (!found() || !VerQueryValueA(data_.data(), "\\VarFileInfo\\Translation", &value, &length) ||
        length < sizeof(Translation))
      return "<no translation>";
    const auto* t = static_cast<const Translation*>(value);
    char block[64];
    wsprintfA(block, "\\StringFileInfo\\%04x%04x\\%s", t->language, t->code_page, key);
    if (!VerQueryValueA(data_.data(), block, &value, &length) || length == 0) return "<missing>";
    return std::string(static_cast<const char*>(value));
  }

 private:
  std::vector<char> data_;
};

TEST(VersionInfo, TheDllAndTheProgramCarryTheProductItsVersionAndWhatEachIs) {
  struct File {
    const char* name;
    DWORD type;
    const char* describes;  // a word the description must hold
  };
  const File files[] = {{"gatelink.dll", VFT_DLL, "plug-in"}, {"gatelink.exe", VFT_APP, "host"}};
  std::vector<std::string> descriptions;
  for (const File& file : files) {
    SCOPED_TRACE(file.name);
    VersionInfo info(beside_this_program(file.name));
    ASSERT_TRUE(info.found());
    const VS_FIXEDFILEINFO* fixed = info.fixed();
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    const DWORD major_minor = (DWORD{GATELINK_VERSION_MAJOR} << 16) | GATELINK_VERSION_MINOR;
    EXPECT_EQ(fixed->dwFileVersionMS, major_minor);
    EXPECT_EQ(fixed->dwProductVersionMS, major_minor);
    EXPECT_EQ(fixed->dwFileType, file.type);

    EXPECT_EQ(info.text("ProductName"), "Gatelink");
    EXPECT_EQ(info.text("ProductVersion"), GATELINK_VERSION);
    EXPECT_EQ(info.text("FileVersion"), GATELINK_VERSION);
    EXPECT_EQ(info.text("OriginalFilename"), file.name);
    const std::string description = info.text("FileDescription");
    EXPECT_NE(description.find(file.describes), std::string::npos) << description;
    descriptions.push_back(description);
  }
  EXPECT_NE(descriptions[0], descriptions[1]);
}

}  // namespace

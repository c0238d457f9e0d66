// The built module as a PE image: what it exports and what it imports.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "interface/module_file.h"
#include "support/test_env.h"

using namespace morvane;

namespace {

// Loads a private copy of the built module and reads its headers, export table, import table and
// manifest straight from memory. The fixture loads it before each test, finds the NT headers
// through the DOS header and frees it afterwards. Table addresses are relative to the load base,
// so adding the base makes them pointers; the loader has already laid out the sections, and no
// file offsets are involved. Pointers obtained this way hold only while the module stays loaded.
struct Image {
    HMODULE module = nullptr;
    const IMAGE_NT_HEADERS* nt = nullptr;  // this build's: 64-bit or 32-bit headers
    const char* base() const { return reinterpret_cast<const char*>(module); }
    const IMAGE_DATA_DIRECTORY& dir(int i) const { return nt->OptionalHeader.DataDirectory[i]; }
};

class ModuleImage : public ::testing::Test {
protected:
    void SetUp() override {
        image.module = LoadLibraryW(testenv::PrivateModuleCopy().c_str());
        // Loading resolves the imports too, so a missing engine file already fails here.
        ASSERT_NE(image.module, nullptr) << GetLastError();
        auto dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image.module);
        image.nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(image.base() + dos->e_lfanew);
    }
    void TearDown() override { FreeLibrary(image.module); }
    Image image;
};

// Import names may be spelt in either case, while the allowed list is in lower case. The unsigned
// char parameter keeps tolower from getting a negative value.
std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(tolower(c)); });
    return s;
}

TEST_F(ModuleImage, IsADllOfItsArchitectureExportingExactlyTheInterface) {
#ifdef _WIN64
    EXPECT_EQ(image.nt->FileHeader.Machine, IMAGE_FILE_MACHINE_AMD64);
    EXPECT_EQ(image.nt->OptionalHeader.Magic, IMAGE_NT_OPTIONAL_HDR64_MAGIC);
#else
    EXPECT_EQ(image.nt->FileHeader.Machine, IMAGE_FILE_MACHINE_I386);
    EXPECT_EQ(image.nt->OptionalHeader.Magic, IMAGE_NT_OPTIONAL_HDR32_MAGIC);
#endif
    EXPECT_TRUE(image.nt->FileHeader.Characteristics & IMAGE_FILE_DLL);

    const auto& d = image.dir(IMAGE_DIRECTORY_ENTRY_EXPORT);
    ASSERT_NE(d.Size, 0u);
    auto exp = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(image.base() + d.VirtualAddress);
    // This table holds relative addresses of the name strings, so the base is added again for each
    // entry.
    auto names = reinterpret_cast<const DWORD*>(image.base() + exp->AddressOfNames);
    std::set<std::string> exported;
    for (DWORD i = 0; i < exp->NumberOfNames; ++i) exported.insert(image.base() + names[i]);
    // An export by ordinal alone has a function entry but no name: 12 functions with 11 names
    // would fail.
    EXPECT_EQ(exp->NumberOfFunctions, exp->NumberOfNames) << "exports without names";

    const std::set<std::string> expected = {
        "GetPluginInfo",   "GetPluginInfoW",  "IsSupported", "IsSupportedW", "GetArchiveInfo",
        "GetArchiveInfoW", "GetFileInfo",     "GetFileInfoW", "GetFile",      "GetFileW",
        "ConfigurationDlg",
    };
    // Comparing whole sets catches a missing name, an extra one and a decorated one alike.
    EXPECT_EQ(exported, expected);
    for (const std::string& name : expected)
        EXPECT_NE(GetProcAddress(image.module, name.c_str()), nullptr) << name;
}

// The engine under its own name, never the common pdfium.dll, which a host
// or another of its plug-ins may load (and which would then be shared).
TEST_F(ModuleImage, ImportsOnlyTheEngineAndSystemDlls) {
    // MORVANE_ENGINE_FILE_NAME is compared with lowered names, so it must be in lower case itself.
    const std::set<std::string> allowed = {MORVANE_ENGINE_FILE_NAME, "kernel32.dll", "user32.dll", "shlwapi.dll",
                                           "crypt32.dll", "advapi32.dll", "msvcrt.dll", "gdi32.dll"};
    const auto& d = image.dir(IMAGE_DIRECTORY_ENTRY_IMPORT);
    ASSERT_NE(d.Size, 0u);
    std::vector<std::string> imported;
    // The table ends with a zeroed descriptor, which is what stops the loop, not the directory's
    // size.
    for (auto imp = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(image.base() + d.VirtualAddress);
         imp->Name != 0; ++imp)
        imported.push_back(Lower(image.base() + imp->Name));
    EXPECT_TRUE(std::find(imported.begin(), imported.end(), MORVANE_ENGINE_FILE_NAME) != imported.end())
        << "no import of " MORVANE_ENGINE_FILE_NAME;
    // The allowed list would accept this name if MORVANE_ENGINE_FILE_NAME were ever set to it;
    // this check would not.
    EXPECT_TRUE(std::find(imported.begin(), imported.end(), "pdfium.dll") == imported.end())
        << "the engine imported under its common name, pdfium.dll";
    for (const std::string& dll : imported) EXPECT_TRUE(allowed.count(dll)) << "unexpected import " << dll;
}

// The manifest makes the engine one of the module's own files, so the loader
// takes it from the module's folder: it names the file the module imports.
TEST_F(ModuleImage, ItsManifestNamesTheEngineItImports) {
    // Id 2 is where a DLL carries its manifest; an executable uses 1.
    HRSRC found = FindResourceW(image.module, MAKEINTRESOURCEW(2), MAKEINTRESOURCEW(24));  // RT_MANIFEST
    ASSERT_NE(found, nullptr);
    const char* text = static_cast<const char*>(LockResource(LoadResource(image.module, found)));
    ASSERT_NE(text, nullptr);
    // Resource data has no terminating zero, so the length must come from SizeofResource.
    const std::string manifest(text, SizeofResource(image.module, found));
    // A literal match: another attribute or different spacing in the element would fail it.
    EXPECT_NE(manifest.find("<file name=\"" MORVANE_ENGINE_FILE_NAME "\"/>"), std::string::npos) << manifest;
    EXPECT_EQ(manifest.find("\"pdfium.dll\""), std::string::npos) << manifest;
}

}  // namespace

// The prompt's outcome belongs to the prompt just shown: when the dialog cannot
// be shown at all, the opening counts it as cancelled, whatever an earlier
// prompt left behind.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "internal/module_code_test.h"
#include "internal/prompt_driver.h"
#include "engine/open_document.h"
#include "interface/module.h"
#include "interface/module_file.h"
#include "settings/prompt.h"
#include "settings/settings.h"
#include "support/test_env.h"

using namespace morvane;

namespace {

// Every password the engine was asked to open a document with (null included),
// seen by replacing this program's imports of the engine's load functions.
class LoadSpy {
public:
    LoadSpy() {
        active_ = this;
        loadDocument_ = Patch("FPDF_LoadDocument", reinterpret_cast<void*>(&LoadDocument));
        loadCustom_ = Patch("FPDF_LoadCustomDocument", reinterpret_cast<void*>(&LoadCustomDocument));
    }
    ~LoadSpy() {
        if (loadDocument_) Patch("FPDF_LoadDocument", loadDocument_);
        if (loadCustom_) Patch("FPDF_LoadCustomDocument", loadCustom_);
        active_ = nullptr;
    }
    LoadSpy(const LoadSpy&) = delete;
    LoadSpy& operator=(const LoadSpy&) = delete;

    bool watching() const { return loadDocument_ || loadCustom_; }
    // "(null)" for a null password.
    const std::vector<std::string>& passwords() const { return passwords_; }

private:
    using LoadDocumentFn = FPDF_DOCUMENT (*)(const char*, const char*);
    using LoadCustomFn = FPDF_DOCUMENT (*)(FPDF_FILEACCESS*, const char*);

    static FPDF_DOCUMENT LoadDocument(const char* path, const char* password) {
        active_->Seen(password);
        return reinterpret_cast<LoadDocumentFn>(active_->loadDocument_)(path, password);
    }
    static FPDF_DOCUMENT LoadCustomDocument(FPDF_FILEACCESS* access, const char* password) {
        active_->Seen(password);
        return reinterpret_cast<LoadCustomFn>(active_->loadCustom_)(access, password);
    }
    void Seen(const char* password) { passwords_.push_back(password ? password : "(null)"); }

    // Swaps the import address of name from the engine; gives the one it replaced.
    static void* Patch(const char* name, void* replacement) {
        auto* base = reinterpret_cast<unsigned char*>(GetModuleHandleW(nullptr));
        auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
        auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
        const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
        for (auto* imp = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); imp->Name; ++imp) {
            if (lstrcmpiA(reinterpret_cast<const char*>(base + imp->Name), MORVANE_ENGINE_FILE_NAME) != 0) continue;
            auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + imp->OriginalFirstThunk);
            auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + imp->FirstThunk);
            for (; names->u1.AddressOfData; ++names, ++slots) {
                if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
                auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
                if (lstrcmpA(reinterpret_cast<const char*>(byName->Name), name) != 0) continue;
                DWORD old;
                if (!VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &old))
                    return nullptr;
                void* previous = reinterpret_cast<void*>(slots->u1.Function);
                slots->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
                VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, old, &old);
                return previous;
            }
        }
        return nullptr;
    }

    static inline LoadSpy* active_ = nullptr;
    void* loadDocument_ = nullptr;
    void* loadCustom_ = nullptr;
    std::vector<std::string> passwords_;
};

// The opening of a working copy, the prompt allowed or not.
FPDF_DOCUMENT OpenCopy(const std::wstring& path, int promptAllowed) { return OpenDocument(path.c_str(), promptAllowed ? &UserPrompt() : nullptr); }

// While it lives, no window can be made on this thread: the dialog cannot be
// created, as when the system is out of resources.
class NoWindows {
public:
    NoWindows() : hook_(SetWindowsHookExW(WH_CBT, &Refuse, nullptr, GetCurrentThreadId())) { count_ = 0; }
    ~NoWindows() {
        if (hook_) UnhookWindowsHookEx(hook_);
    }
    NoWindows(const NoWindows&) = delete;
    NoWindows& operator=(const NoWindows&) = delete;
    int count() const { return count_; }  // windows refused

private:
    static LRESULT CALLBACK Refuse(int code, WPARAM wParam, LPARAM lParam) {
        if (code == HCBT_CREATEWND) {
            ++count_;
            return 1;
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
    HHOOK hook_;
    static inline int count_ = 0;
};

class PromptOutcomeTest : public ModuleCodeTest {
protected:
    void TearDown() override {
        PromptOutcome = 0;
        ModuleCodeTest::TearDown();
    }
};

TEST_F(PromptOutcomeTest, DialogThatCannotBeShownCountsAsCancelled) {
    testenv::ScratchDir dir;
    const std::wstring copy = dir / L"temp00.pdf";
    ASSERT_TRUE(CopyFileW(testenv::Fixture(L"protected_aes256.pdf").c_str(), copy.c_str(), FALSE));

    // As an earlier prompt leaves it: confirmed, or cancelled.
    for (int earlier : {1, 0}) {
        SCOPED_TRACE("earlier outcome " + std::to_string(earlier));
        StoreRememberedPassword(L"wrong");
        PromptOutcome = earlier;
        prompttest::PromptDriver driver({});  // cancels any prompt that does appear
        LoadSpy spy;
        ASSERT_TRUE(spy.watching());
        ScopedDocument document;
        {
            NoWindows refused;
            document.reset(OpenCopy(copy, 1));
            EXPECT_GT(refused.count(), 0) << "the prompt was not even tried";
        }

        EXPECT_FALSE(document);
        EXPECT_EQ(driver.prompts(), 0) << "the dialog could be shown after all";
        // Nothing was confirmed: no load with any password but the remembered one.
        for (const std::string& password : spy.passwords())
            EXPECT_TRUE(password == "(null)" || password == "wrong") << "loaded with \"" << password << "\"";
        EXPECT_EQ(RememberedPassword(), "wrong");
    }
}

}  // namespace

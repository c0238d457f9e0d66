// One import of a loaded module pointed at a stand-in, for the life of the
// object: the module's own code is not changed, only the address its import
// table holds for that function, so every call the module makes to it goes
// to the stand-in.
#pragma once
#include <windows.h>

namespace testenv {

class ImportStandIn {
public:
    // valid() is false when the module does not import function from dll.
    ImportStandIn(HMODULE module, const wchar_t* dll, const char* function, void* standIn);
    ~ImportStandIn();  // the import as it was
    ImportStandIn(const ImportStandIn&) = delete;
    ImportStandIn& operator=(const ImportStandIn&) = delete;
    bool valid() const { return slot_ != nullptr; }
    // The function the import led to before.
    void* original() const { return original_; }

private:
    void** slot_ = nullptr;
    void* original_ = nullptr;
};

}  // namespace testenv

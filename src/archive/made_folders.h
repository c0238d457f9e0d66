// The folders an extraction makes for its file: the levels of the
// destination folder that were not there. Kept once the file is written,
// removed again when it is not.
#pragma once
#include <windows.h>

namespace morvane {

class MadeFolders {
public:
    MadeFolders() = default;
    // Removes the levels made, deepest first, unless Keep() was called. A
    // level that is no longer empty (another extraction wrote into it
    // meanwhile) stays.
    ~MadeFolders();
    MadeFolders(const MadeFolders&) = delete;
    MadeFolders& operator=(const MadeFolders&) = delete;

    // Makes the folder that filePath is in, with every missing level above
    // it, from the first level that is there down, when that folder is the
    // one named (both made full, trailing separators aside): a join that led
    // elsewhere makes nothing. True when the folder is there now (made or
    // found; whether what was found is a folder the file's creation tells).
    // False when it is not the folder named or a level cannot be made: its
    // name is not a valid one, a file stands in the way, access is refused,
    // the path names no drive or share that is there. A drive root or a share
    // is never made.
    bool MakeFolderOf(const wchar_t* filePath, const wchar_t* named);
    void Keep() { count_ = 0; }

private:
    bool Make(int end);  // the level path_[0, end)

    static constexpr int kMaxLevels = MAX_PATH / 2 + 1;  // a level takes a character and a separator at least
    wchar_t path_[MAX_PATH] = {};
    int ends_[kMaxLevels] = {};  // the levels made, top first
    int count_ = 0;
};

}  // namespace morvane

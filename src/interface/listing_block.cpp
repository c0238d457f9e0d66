#include "interface/listing_block.h"

#include <cstring>

namespace morvane {

ListingBlock ListingBlock::Copy(ListingBlock into) const {
    const SIZE_T size = bytes();
    ListingBlock copy = into.bytes() == size ? static_cast<ListingBlock&&>(into) : ListingBlock(LocalAlloc(LMEM_FIXED, size));
    into.Reset();
    if (copy) memcpy(copy.records(), records(), size);
    return copy;
}

}  // namespace morvane

#include "window/picture_cache.h"

#include <QHashFunctions>

namespace queltan {

size_t qHash(const PictureCache::Key& key, size_t seed)
{
    // The font is left to the comparison: within one kind it seldom differs, and hashing it costs.
    return qHashMulti(seed, static_cast<int>(key.kind), static_cast<uint>(key.state), key.checks, key.part.x(),
                      key.part.y(), key.text, key.size.width(), key.size.height(), key.ratio,
                      static_cast<int>(key.group), static_cast<int>(key.direction));
}

} // namespace queltan

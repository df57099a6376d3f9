#pragma once
// Removing a folder with everything below it.
#include <string>

#include "support/result.hpp"

namespace ruvo {

// Removes the folder at `path` and everything below it. Every entry is opened
// relative to its parent and without following links, so a link anywhere in the
// tree, `path` itself included, is removed itself and whatever it points to
// stays untouched. Anything at `path` but a folder or a link stays and counts as
// a failure with the not-a-directory error. Stops at the first failure and
// answers its OS error text.
Status remove_tree(const std::string& path);

}  // namespace ruvo

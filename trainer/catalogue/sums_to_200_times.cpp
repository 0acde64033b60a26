#include "trainer/catalogue/catalogue.h"

namespace trainer::catalogue {

// The topics of this group are added here as they are built.
std::span<const TopicEntry> sumsTo200AndTimes() { return {}; }

}  // namespace trainer::catalogue

// Names for the files and folders tests write. Several test runs may share a
// machine at once (two checkouts, a CI run beside a developer's build), so a
// fixed name lets one run delete or overwrite what another is checking.
#pragma once

#include <random>
#include <string>

namespace test_temp {

// `stem` followed by a random suffix: a name no other run picks.
inline std::string UniqueName(const std::string& stem) {
    std::random_device device;
    return stem + "-" + std::to_string(device()) + "-" + std::to_string(device());
}

}  // namespace test_temp

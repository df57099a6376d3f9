#pragma once
// Runs one short-lived external program to its end and turns what happened into text.
#include <string>
#include <string_view>
#include <vector>

#include "support/result.hpp"

namespace ruvo {

Result<std::string> run_command(std::string_view program, const std::vector<std::string>& arguments,
                                std::string_view working_folder);

}  // namespace ruvo

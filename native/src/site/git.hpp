/*
 * Declares the git commands run in a Hugo site's root folder: a general runner that takes
 * arguments and a label, plus calls that push one section's file or every change with a message,
 * report status, set up a repository with a branch and remote, and give a yes-or-no check.
 */
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "support/result.hpp"
#include "support/runner.hpp"

namespace ruvo {

Result<std::string> run_git(const std::vector<std::string>& arguments, std::string_view hugo_root_path,
                            std::string_view label, Silence silence = Silence::Waits);

Result<std::string> git_push_file_md(std::string_view hugo_root_path, std::string_view section,
                                     std::string_view file_name, std::string_view message);
Result<std::string> git_push_all(std::string_view hugo_root_path, std::string_view message);
Result<std::string> git_status(std::string_view hugo_root_path);
Result<std::string> git_init(std::string_view hugo_root_path, std::string_view message, std::string_view branch,
                             std::string_view remote_url);
bool check_git(std::string_view hugo_root_path);

}  // namespace ruvo

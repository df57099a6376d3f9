// The shell as the page meets it: the page scheme, the command bridge and its
// refusals, the services, the layout.
#include <gtest/gtest.h>

#include "support.hpp"

namespace ruvo::browser {
namespace {

TEST(Bridge, UnknownCommandIsNotFound) {
    Session session;
    Json answer = session.eval(R"(
        try { await __NATIVE__.core.invoke('no_such_command', {}); return 'resolved'; }
        catch (error) { return error; })");
    EXPECT_EQ(answer, "Command no_such_command not found");
}

}  // namespace
}  // namespace ruvo::browser

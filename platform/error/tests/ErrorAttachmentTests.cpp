/*
 * Checks that an attachment is shared by pointer between an error, its copies and an outer error's
 * underlying one, and stays out of the user info.
 */
#include <gtest/gtest.h>

#include "platform/error/Error.h"

namespace quorin {
namespace {

struct Counter final : ErrorAttachment {
    int value = 0;
};

TEST(ErrorAttachmentTests, CopiesAndUnderlyingErrorsShareOneAttachmentOutsideTheUserInfo) {
    auto counter = std::make_shared<Counter>();
    Error error("Test.Domain", 1, "failed");
    error.setAttachment(counter);
    const Error copy = error;
    Error front("Test.Front", 2);
    front.setUnderlying(error);

    // Written through the copy and read through the original pointer, so a cloned attachment would
    // fail here.
    static_cast<Counter&>(*copy.attachment()).value = 7;
    EXPECT_EQ(counter->value, 7);
    EXPECT_EQ(front.underlying()->attachment(), counter);
    EXPECT_EQ(front.attachment(), nullptr);
    EXPECT_EQ(error.userInfo().size(), 1u) << "only the description: the attachment is no user-info value";
}

}  // namespace
}  // namespace quorin

/*
 * Checks that an error number given to raise_error arrives unchanged in the thrown TarnicError.
 */
#include <gtest/gtest.h>
#include "language/errors.h"
namespace err = tarnic::err;

TEST(Errors, RaiseCarriesNumber) {
    try {
        tarnic::raise_error(err::FILE_DOES_NOT_EXIST);
        FAIL();
    } catch (const tarnic::TarnicError& e) {
        EXPECT_EQ(e.number(), err::FILE_DOES_NOT_EXIST);
    }
}

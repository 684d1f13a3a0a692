/*
 * Checks that raise_error throws a TarnicError that carries the number given.
 */
#include <gtest/gtest.h>
#include "language/errors.h"

TEST(Errors, RaiseCarriesNumber) {
    try {
        tarnic::raise_error(120);
        FAIL();
    } catch (const tarnic::TarnicError& e) {
        EXPECT_EQ(e.number(), 120);
    }
}

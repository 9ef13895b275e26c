#include <gtest/gtest.h>
TEST(NamedObjectsTest, Placeholder) {}

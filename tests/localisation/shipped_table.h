#pragma once
// The strings table as the app ships it, loaded for each test and forgotten after it.
#include <gtest/gtest.h>

#include <memory>

#include "app/localisation/strings.h"

class WithShippedTable : public ::testing::Test {
protected:
    void SetUp() override {
        strings_ = std::make_unique<veska::Strings>();
        strings_->Awake();
    }
    void TearDown() override {
        strings_.reset();
    }
    std::unique_ptr<veska::Strings> strings_;
};

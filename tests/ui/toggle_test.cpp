#include "ui_fixture.h"

using namespace engine;
using uitest::UiTest;

namespace {

class ToggleTest : public UiTest {
protected:
    Toggle* make(const QString& name, float y) {
        Toggle* t = Controls::CreateToggle(canvasObj, name, name);
        t->gameObject()->setAnchoredPosition(0, y);
        t->onValueChanged.AddListener([this, name](bool on) { log.push_back(name + (on ? "+" : "-")); });
        return t;
    }
    void tapToggle(Toggle* t) { tap(screenOf(t->gameObject()->Find("Background"))); }
    std::vector<QString> log;
};

TEST_F(ToggleTest, TapFlipsNotifiesAndShowsTheCheckMarkOnlyWhileOn) {
    Toggle* t = make("Audio", 0);
    frame();
    EXPECT_FALSE(t->isOn());
    EXPECT_FALSE(t->graphic->enabled());

    tapToggle(t);
    EXPECT_TRUE(t->isOn());
    EXPECT_TRUE(t->graphic->enabled());
    tapToggle(t);
    EXPECT_FALSE(t->isOn());
    EXPECT_EQ(log, (std::vector<QString>{"Audio+", "Audio-"}));

    // The label is part of the target; a press that slides off before release is no tap.
    tap(screenOf(t->gameObject()->Find("Label")));
    EXPECT_TRUE(t->isOn());
    press(screenOf(t->gameObject()));
    release(screenOf(t->gameObject()) + QPointF(0, 400));
    EXPECT_TRUE(t->isOn());

    // Setting without notifying changes the value and the mark, but tells no one.
    log.clear();
    t->SetIsOnWithoutNotify(false);
    EXPECT_FALSE(t->graphic->enabled());
    t->setIsOn(false);
    EXPECT_TRUE(log.empty());
}

TEST_F(ToggleTest, IgnoresTapsWhileItsGroupIsNotInteractable) {
    Toggle* t = make("Male", 0);
    auto* group = canvasObj->AddComponent<CanvasGroup>();
    group->interactable = false;
    frame();
    tapToggle(t);
    EXPECT_FALSE(t->isOn());
    group->interactable = true;
    tapToggle(t);
    EXPECT_TRUE(t->isOn());
}

TEST_F(ToggleTest, GroupKeepsExactlyOneOn) {
    auto* groupObj = canvasObj->CreateChild("Tabs");
    auto* group = groupObj->AddComponent<ToggleGroup>();
    Toggle* a = make("A", 200);
    Toggle* b = make("B", 0);
    Toggle* c = make("C", -200);
    for (Toggle* t : {a, b, c}) t->setGroup(group);
    frame();  // the group's first frame turns the first toggle on
    EXPECT_TRUE(a->isOn());
    EXPECT_EQ(log, (std::vector<QString>{"A+"}));

    log.clear();
    tapToggle(b);
    EXPECT_FALSE(a->isOn());
    EXPECT_TRUE(b->isOn());
    EXPECT_FALSE(a->graphic->enabled());
    EXPECT_EQ(log, (std::vector<QString>{"A-", "B+"}));

    // The one that is on cannot be tapped off.
    log.clear();
    tapToggle(b);
    EXPECT_TRUE(b->isOn());
    b->setIsOn(false);
    EXPECT_TRUE(b->isOn());
    EXPECT_TRUE(log.empty());

    c->setIsOn(true);
    EXPECT_EQ(group->ActiveToggles(), std::vector<Toggle*>{c});

    // With switching off allowed, none may be on.
    group->allowSwitchOff = true;
    tapToggle(c);
    EXPECT_FALSE(group->AnyTogglesOn());
}

TEST_F(ToggleTest, GroupForgetsDestroyedTogglesAndTogglesOutliveTheirGroup) {
    auto* groupObj = canvasObj->CreateChild("Tabs");
    auto* group = groupObj->AddComponent<ToggleGroup>();
    Toggle* a = make("A", 200);
    Toggle* b = make("B", 0);
    a->setGroup(group);
    b->setGroup(group);
    frame();
    Destroy(a->gameObject());
    frame();
    ASSERT_EQ(group->toggles().size(), 1u);
    Destroy(groupObj);
    frame();
    EXPECT_EQ(b->group(), nullptr);
    tapToggle(b);  // still a plain toggle, which may be switched off
    EXPECT_TRUE(b->isOn());
    tapToggle(b);
    EXPECT_FALSE(b->isOn());
}

}  // namespace

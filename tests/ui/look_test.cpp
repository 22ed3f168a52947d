// Every control on one canvas, as a settings and user list screen would use them. Set
// VESKA_UI_CHECK_PNG to a file name to keep the picture.
#include "ui_fixture.h"

using namespace engine;
using uitest::UiTest;

namespace {

TEST_F(UiTest, EveryControlDrawsInTheHouseLook) {
    // Tabs: a toggle group across the top.
    GameObject* tabs = canvasObj->CreateChild("Tabs");
    tabs->setRect({0.5f, 1}, {0, -80}, {1200, 80});
    auto* group = tabs->AddComponent<ToggleGroup>();
    const QString tabNames[] = {"User details", "Audio", "Report"};
    std::vector<Toggle*> tabToggles;
    for (int i = 0; i < 3; ++i) {
        Toggle* t = Controls::CreateToggle(tabs, tabNames[i], tabNames[i], {360, 72});
        t->gameObject()->setAnchoredPosition(-400 + 400 * i, 0);
        t->setGroup(group);
        tabToggles.push_back(t);
    }

    // Left: input fields and toggles of the settings screen.
    InputField* code = Controls::CreateInputField(canvasObj, "PatientCode", "Patient code");
    code->gameObject()->setAnchoredPosition(-420, 260);
    code->setText("P-0042");
    InputField* age = Controls::CreateInputField(canvasObj, "Age", "Age");
    age->gameObject()->setAnchoredPosition(-420, 140);
    age->setContentType(InputField::ContentType::IntegerNumber);
    InputField* mail = Controls::CreateInputField(canvasObj, "Email", "Report e-mail");
    mail->gameObject()->setAnchoredPosition(-420, 20);
    mail->setContentType(InputField::ContentType::EmailAddress);
    Toggle* male = Controls::CreateToggle(canvasObj, "Male", "Male");
    male->gameObject()->setAnchoredPosition(-560, -110);
    Toggle* female = Controls::CreateToggle(canvasObj, "Female", "Female");
    female->gameObject()->setAnchoredPosition(-220, -110);
    auto* sex = canvasObj->AddComponent<ToggleGroup>();
    male->setGroup(sex);
    female->setGroup(sex);
    female->setIsOn(true);
    Button* save = Controls::CreateButton(canvasObj, "Save", "Save");
    save->gameObject()->setAnchoredPosition(-420, -240);
    Scrollbar* volume = Controls::CreateScrollbar(canvasObj, "Volume", Scrollbar::Direction::LeftToRight, {640, 48});
    volume->gameObject()->setAnchoredPosition(-420, -360);
    volume->setValue(0.7f);

    // Right: the user list, a two-column grid in a scroll view.
    ScrollRect* list = Controls::CreateScrollView(canvasObj, "UserList", {860, 780});
    list->gameObject()->setAnchoredPosition(440, -70);
    auto* grid = list->content->AddComponent<GridLayoutGroup>();
    grid->cellSize = {360, 110};
    grid->spacing = {24, 24};
    grid->padding = {16, 16, 20, 20};
    grid->constraint = GridLayoutGroup::Constraint::FixedColumnCount;
    grid->constraintCount = 2;
    grid->childAlignment = TextAnchor::UpperCenter;
    list->content->AddComponent<ContentSizeFitter>();
    for (int i = 0; i < 13; ++i) Controls::CreateButton(list->content, "User", QString("P-%1").arg(i, 3, 10, QChar('0')));
    frame(2);
    list->verticalScrollbar()->setValue(0.8f);
    tap(screenOf(age->gameObject()));  // focused: accent outline
    frame();

    const QImage img = render();
    if (const QByteArray out = qgetenv("VESKA_UI_CHECK_PNG"); !out.isEmpty()) img.save(QString::fromLocal8Bit(out));

    // The first tab is on (its check mark drawn), the others off.
    auto markAt = [&](Toggle* t) { return pixel(img, screenOf(t->graphic->gameObject())); };
    EXPECT_TRUE(uitest::near(markAt(tabToggles[0]), Controls::accentColor));
    EXPECT_FALSE(uitest::near(markAt(tabToggles[1]), Controls::accentColor));
    EXPECT_TRUE(uitest::near(markAt(female), Controls::accentColor));
    EXPECT_FALSE(uitest::near(markAt(male), Controls::accentColor));
    // The list's handle sits where the bar's value says, in the handle colour.
    Scrollbar* bar = list->verticalScrollbar();
    EXPECT_TRUE(uitest::near(pixel(img, screenOf(bar->handleRect())), Controls::handleColor));
    EXPECT_NEAR(list->verticalNormalizedPosition(), 0.8, 1e-3);
    // Cells below the viewport are not drawn over the screen below the list.
    const QRectF vr = list->viewRect()->localRect();
    EXPECT_FALSE(uitest::near(pixel(img, screenOf(list->viewRect(), QPointF(vr.center().x(), vr.top() - 30))),
                              Controls::accentColor, 40));
    EXPECT_TRUE(age->isFocused());
}

}  // namespace

// The terms and about screens, and the small interface components.
#include <gtest/gtest.h>

#include "app/editions.h"
#include "app/menu/main_menu.h"
#include "app/menu/terms.h"
#include "engine/camera.h"
#include "engine/core/application.h"
#include "menu_fixture.h"

using namespace menu_test;
using veska::AboutLinks;

TEST(MenuTerms, TextOrTheArabicPictureScrolledToTheTop) {
    MenuFixture m;
    MenuFixture::returning(0);
    MenuManager::State().isFirstLoad = false;
    m.load();
    m.show("TandCScreen");
    auto* c = m.find("TandCScreen")->GetComponent<veska::TandCController>();
    EXPECT_TRUE(c->termsText->gameObject()->activeSelf());
    EXPECT_FALSE(c->termsPicture->gameObject()->activeSelf());
    EXPECT_EQ(c->termsText->text(), veska::AppManager::GetString(veska::Strings::S::TermsIOSAppstore));
    EXPECT_EQ(c->buttonText->text(), veska::AppManager::GetString(veska::Strings::S::Back_Navigation));

    c->scrollBar->setValue(0.3f);
    veska::AppManager::ApplyLanguage("Arabic");
    m.show("MainMenuScreen");
    m.show("TandCScreen");
    EXPECT_FALSE(c->termsText->gameObject()->activeSelf());
    ASSERT_TRUE(c->termsPicture->gameObject()->activeSelf());
    // A phone or tablet build shows the app-store terms, a computer build the full terms, drawn at
    // their own size.
    constexpr bool mobile = veska::AppManager::PlatformType == veska::PlatformTypes::Android ||
                            veska::AppManager::PlatformType == veska::PlatformTypes::IOS;
    const auto& shown = mobile ? c->arabicAppStoreSprite : c->arabicPCMacSprite;
    ASSERT_TRUE(shown);
    EXPECT_EQ(c->termsPicture->sprite, shown);
    EXPECT_EQ(c->termsPicture->gameObject()->sizeDelta().x(), veska::TandCController::kPictureWidth);
    EXPECT_GT(c->termsPicture->gameObject()->sizeDelta().y(), 200);
    EXPECT_FLOAT_EQ(c->scrollBar->value(), 1);

    // The Back button returns to where the terms were opened from.
    m.tap("TandCScreen/NavigationButton");
    EXPECT_EQ(MenuManager::State().currentScreen, "MainMenuScreen");
}

TEST(MenuTerms, ArabicPictureHoldsTheTextRightAligned) {
    const QImage img = veska::TandCController::RenderTermsPicture(QString::fromUtf8("\u0634\u0631\u0648\u0637"), 800);
    ASSERT_FALSE(img.isNull());
    // Ink on the right, none on the left half.
    int left = 0, right = 0;
    // Any pixel that is not fully transparent counts as ink, so this relies on a transparent
    // background. The split at 400 is half of the 800 requested above: x = 399 counts as left, x =
    // 400 as right.
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(img.pixel(x, y)) > 0) (x < 400 ? left : right)++;
    EXPECT_EQ(left, 0);
    // A blank picture would pass the check on the left half, so a minimum amount of ink is
    // required here.
    EXPECT_GT(right, 50);
}

TEST(MenuAbout, LinksComeFromTheSettingsFileAndOpenInTheBrowser) {
    MenuFixture m;
    testing_support::WriteFile(AboutLinks::SettingsFile(), R"json({"aboutLinks": {
        "sponsor": "https://sponsor.test/about",
        "product": "javascript:alert(1)",
        "developer": "file:///etc/passwd"}})json");
    const AboutLinks links = AboutLinks::Load();
    EXPECT_EQ(links.sponsor, QUrl("https://sponsor.test/about"));
    // Anything but a web address is no link at all.
    EXPECT_TRUE(links.product.isEmpty());
    EXPECT_TRUE(links.developer.isEmpty());

    MenuFixture::returning(0);
    MenuManager::State().isFirstLoad = false;
    m.load();
    m.show("AboutVeskaScreen");
    EXPECT_EQ(m.text("AboutVeskaScreen/SponsorLink/Text")->text(), "sponsor.test/about");
    // Links the settings do not name are not offered (no placeholder addresses).
    EXPECT_FALSE(m.find("AboutVeskaScreen/ProductLink")->activeSelf());
    EXPECT_FALSE(m.find("AboutVeskaScreen/DeveloperLink")->activeSelf());
    m.tap("AboutVeskaScreen/SponsorLink");
    ASSERT_EQ(m.opened.size(), 1u);
    EXPECT_EQ(m.opened[0], QUrl("https://sponsor.test/about"));

    testing_support::WriteFile(AboutLinks::SettingsFile(), "not json");
    EXPECT_TRUE(AboutLinks::Load().sponsor.isEmpty());
}

TEST(MenuComponents, ButtonScalerFitsTheButtonToItsCaption) {
    MenuFixture m;
    MenuFixture::returning(0);
    MenuManager::State().isFirstLoad = false;
    m.load();
    m.show("FirstLaunchTandCScreen");
    GameObject* button = m.find("FirstLaunchTandCScreen/NavigationButton");
    engine::Text* caption = m.text("FirstLaunchTandCScreen/NavigationButton/Text");
    auto* scaler = button->GetComponent<veska::ButtonScaler>();
    // A short caption: the minimum width, the fixed height.
    EXPECT_EQ(button->sizeDelta(), QVector2D(scaler->minWidth, 100));
    caption->setText("A much longer caption than the button had before");
    m.frame();
    m.frame();
    const float textWidth = float(caption->gameObject()->localRect().width());
    EXPECT_GT(textWidth + scaler->border, scaler->minWidth);
    EXPECT_FLOAT_EQ(button->sizeDelta().x(), textWidth + scaler->border);
    EXPECT_GE(caption->gameObject()->localRect().height(), 100);
}

TEST(MenuComponents, FullViewQuadsCoverTheCamera) {
    MenuFixture m;
    engine::Runtime::SetScreenSize(1920, 1080);
    m.load();
    GameObject* cam = m.rt.world().Find("Main Camera");
    ASSERT_NE(cam, nullptr);
    GameObject* quad = m.rt.world().Create("Quad");
    quad->AddComponent<veska::FitQuadToCamera>();
    GameObject* square = m.rt.world().Create("Square");
    square->AddComponent<veska::FitQuadToCameraLargest>();
    m.frame();
    // The camera sees 5 units above and below its centre, so the view is 10 high and 10 * 1920 /
    // 1080 = 17.78 wide. The first component stretches its quad to 17.78 by 10; the other uses the
    // larger side both ways, 17.78 by 17.78, and so stays square.
    const float halfW = 5.0f * 1920 / 1080;
    EXPECT_NEAR(quad->localScale().x(), 2 * halfW, 1e-3);
    EXPECT_NEAR(quad->localScale().y(), 10, 1e-3);
    EXPECT_NEAR(square->localScale().x(), 2 * halfW, 1e-3);
    EXPECT_NEAR(square->localScale().y(), 2 * halfW, 1e-3);
}

TEST(MenuComponents, HideOnPointerDownHidesWhileHeld) {
    MenuFixture m;
    MenuFixture::returning(0);
    MenuManager::State().isFirstLoad = false;
    m.load();
    GameObject* info = m.find("MainMenuScreen/InfoButton");
    auto* hide = info->AddComponent<veska::HideOnPointerDown>();
    const QPointF p = veska::ScreenCentreOf(info);
    engine::Input::QueueMouseButton(0, true, p);
    m.frame();
    EXPECT_TRUE(hide->hidden());
    EXPECT_FALSE(info->GetComponent<engine::Image>()->enabled());
    m.frame();
    EXPECT_TRUE(hide->hidden());
    engine::Input::QueueMouseButton(0, false, p);
    m.frame();
    EXPECT_FALSE(hide->hidden());
    EXPECT_TRUE(info->GetComponent<engine::Image>()->enabled());
    // A press elsewhere leaves it alone.
    engine::Input::QueueMouseButton(0, true, QPointF(5, 5));
    m.frame();
    EXPECT_FALSE(hide->hidden());
    engine::Input::QueueMouseButton(0, false, QPointF(5, 5));
    m.frame();
}

TEST(MenuComponents, InfoPopupOpensAndItsButtonsGoToTheirScreens) {
    MenuFixture m;
    MenuFixture::returning(0);
    MenuManager::State().isFirstLoad = false;
    m.load();
    m.wait(0.4);
    auto* popup = m.find("MainMenuScreen/InfoPopup")->GetComponent<veska::MenuPopup>();
    auto* ring = m.rt.world().Find("RingSTD")->GetComponent<veska::MenuRing>();
    EXPECT_TRUE(ring->drawn());
    m.tap("MainMenuScreen/InfoButton");
    m.wait(0.3);
    EXPECT_TRUE(popup->isOpen());
    // The ring behind the task buttons is hidden while the popup covers the menu.
    EXPECT_FALSE(ring->drawn());
    m.tap("MainMenuScreen/InfoPopup/Body/Buttons/AboutThisTool");
    EXPECT_EQ(MenuManager::State().currentScreen, "AboutThisToolScreen");
    EXPECT_FALSE(popup->isOpen());
    m.wait(0.4);
    EXPECT_FALSE(ring->drawn());  // not on other screens either
}

TEST(MenuComponents, PopupButtonsStayOpaqueAndDecorationsTurn) {
    MenuFixture m;
    GameObject* root = m.rt.world().Create("Root");
    GameObject* button = root->CreateChild("Button");
    // Switched off before the fixer is added, so a search that skips inactive children would miss
    // this button.
    button->SetActive(false);
    auto* group = button->AddComponent<engine::CanvasGroup>();
    root->AddComponent<veska::FixPopupButtonAlpha>();
    // Set after the component was added, so the value has to be corrected while frames run and not
    // just once at the start.
    group->setAlpha(0.2f);
    m.frame();
    EXPECT_EQ(group->alpha(), 1);  // found while inactive, kept at full opacity

    GameObject* spinner = m.rt.world().Create("Spinner");
    spinner->setLocalRotation(30);
    auto* rotate = spinner->AddComponent<veska::Rotate>();
    GameObject* wheel = m.rt.world().Create("Wheel");
    wheel->AddComponent<veska::RotateMe>()->magnitude = QVector3D(0, 0, -90);
    // This frame comes on top of the 60 counted ones. At 100 degrees a second it adds about 1.7
    // degrees, at 90 it adds 1.5, and the tolerance of 2 below covers both.
    m.frame();
    for (int i = 0; i < 60; ++i) m.frame();  // one second
    EXPECT_NEAR(rotate->angle, 100, 2);
    EXPECT_FLOAT_EQ(spinner->localRotation(), 30);  // its own rotation is kept
    // The turn is shown by scaling the width with the cosine of the angle. At 100 degrees the
    // factor is about -0.17: a narrow, mirrored image.
    EXPECT_NEAR(spinner->localScale().x(), std::cos(rotate->angle * M_PI / 180), 1e-4);
    EXPECT_NEAR(wheel->localRotation(), -90, 2);
    EXPECT_EQ(veska::VersionNumberDisplay::VersionText(), QString("v") + VESKA_VERSION);
}

// The research and web editions send results on their own; their terms say so in every language.
TEST(MenuTerms, EditionsThatSendResultsShowTermsSayingSo) {
    EXPECT_EQ(veska::TandCController::TermsKey(), veska::AppManager::UseAppStoreTandCs ? veska::Strings::S::TermsIOSAppstore
                                                                                       : veska::Strings::S::TermsFull);
    for (const char* edition : {"nimbo", "web", "kivra"}) {
        veska::SetEdition(edition);
        EXPECT_EQ(veska::TandCController::TermsKey(), veska::Strings::S::TermsConnected) << edition;
    }
    veska::SetEdition("clinic");
    MenuFixture m;
    veska::AppManager::Ensure();
    for (const QString& language : veska::Strings::Languages()) {
        veska::AppManager::ApplyLanguage(language);
        const QString connected = veska::AppManager::GetString(veska::Strings::S::TermsConnected);
        EXPECT_NE(connected, veska::AppManager::GetString(veska::Strings::S::TermsFull)) << language.toStdString();
        EXPECT_EQ(connected.count("\n\n"), veska::AppManager::GetString(veska::Strings::S::TermsFull).count("\n\n"));
    }
    veska::AppManager::ApplyLanguage("English");
    EXPECT_TRUE(veska::AppManager::GetString(veska::Strings::S::TermsConnected).contains("sent automatically to the study's server"));
}

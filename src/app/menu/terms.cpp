#include "app/menu/terms.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextDocument>
#include <cmath>

#include "app/app_manager.h"
#include "app/editions.h"
#include "app/localisation/language_fonts.h"
#include "app/menu/menu_manager.h"
#include "engine/ui.h"
#include "engine/ui_controls.h"

namespace veska {

using S = Strings::S;

void TandCController::Awake() { RegisterMethod("ResetScroll", [this] { ResetScroll(); }); }

// Renaming the scene object changes the caption: without "FirstLaunch" in its name the button
// reads Back.
bool TandCController::isFirstLaunch() const { return gameObject()->name().contains("FirstLaunch"); }

QImage TandCController::RenderTermsPicture(const QString& text, int width) {
    QTextDocument doc;
    QFont font = FontFor("Arabic", 34);
    doc.setDefaultFont(font);
    doc.setDocumentMargin(0);
    // AlignAbsolute keeps AlignRight meaning the right edge; without it Qt mirrors the alignment
    // for right-to-left text.
    QTextOption opt(Qt::AlignRight | Qt::AlignAbsolute);
    opt.setTextDirection(Qt::RightToLeft);
    opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    doc.setDefaultTextOption(opt);
    doc.setPlainText(text);
    doc.setTextWidth(width);
    // Rounded up so the last line is not cut, 100.2 giving 101, and at least 1 because a QImage of
    // height 0 is null.
    const int height = std::max(1, int(std::ceil(doc.size().height())));
    QImage img(width, height, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::TextAntialiasing);
    QAbstractTextDocumentLayout::PaintContext ctx;
    ctx.palette.setColor(QPalette::Text, Qt::white);
    doc.documentLayout()->draw(&p, ctx);
    return img;
}

S TandCController::TermsKey() {
    // The research and web editions send results on their own: their terms say so.
    if (CurrentEdition() != QLatin1String("clinic")) return S::TermsConnected;
    return AppManager::UseAppStoreTandCs ? S::TermsIOSAppstore : S::TermsFull;
}

void TandCController::SetupText() {
    const QString terms = AppManager::GetString(TermsKey());
    const bool arabic = Strings::CurrentLanguage() == "Arabic";
    if (arabic && termsPicture) {
        const bool mobile = AppManager::PlatformType == PlatformTypes::IOS || AppManager::PlatformType == PlatformTypes::Android;
        std::shared_ptr<engine::Sprite>& slot = mobile ? arabicAppStoreSprite : arabicPCMacSprite;
        if (!slot) {
            const S key = TermsKey() == S::TermsConnected ? S::TermsConnected : mobile ? S::TermsIOSAppstore : S::TermsFull;
            slot = engine::Sprite::FromImage(RenderTermsPicture(AppManager::GetString(key), kPictureWidth),
                                             mobile ? "arabicAppStore" : "arabicPCMac");
        }
        termsPicture->setSprite(slot);
        termsPicture->SetNativeSize();
        termsPicture->gameObject()->SetActive(true);
        if (termsText) termsText->gameObject()->SetActive(false);
    } else {
        if (termsPicture) termsPicture->gameObject()->SetActive(false);
        if (termsText) {
            termsText->gameObject()->SetActive(true);
            termsText->setText(terms);
        }
    }
    if (scrollRect && scrollRect->content) engine::LayoutRebuilder::ForceRebuild(scrollRect->content);
    if (titleText) titleText->setText(AppManager::GetString(S::TandCs));
    if (buttonText) buttonText->setText(AppManager::GetString(isFirstLaunch() ? S::Accept : S::Back_Navigation));
    Invoke("ResetScroll", 0.01f);
}

void TandCController::ResetScroll() {
    if (scrollBar) scrollBar->setValue(1);
    else if (scrollRect) scrollRect->setVerticalNormalizedPosition(1);
}

void TandCController::OnFirstLaunchAcceptBtn() {
    AppManager::AcceptTandCs();
    MenuManager::ShowScreen(MenuManager::AfterTermsScreen());
}

void TandCController::OnNavigationBtn() { MenuManager::ShowScreen(MenuManager::State().prevScreen); }

}  // namespace veska

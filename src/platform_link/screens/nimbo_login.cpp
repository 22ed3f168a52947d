#include "platform_link/screens/nimbo_login.h"

#include <QFileDialog>
#include <QImageReader>

#include "app/app_manager.h"
#include "app/localisation/language_fonts.h"
#include "app/menu/menu_manager.h"
#include "engine/core/prefs.h"
#include "engine/time.h"
#include "engine/ui.h"
#include "engine/ui_controls.h"
#include "platform_link/nimbo_link.h"
#include "platform_link/qr_image.h"
#include "platform_link/screens/nimbo_begin_test.h"
#include "platform_link/screens/nimbo_participant.h"
#include "platform_link/screens/qr_camera.h"

namespace veska {

using S = Strings::S;
using Warnings = NimboRegistrationHandler::Warnings;
using Errors = NimboRegistrationHandler::Errors;

namespace {

void set(engine::Text* t, const QString& s) {
    if (t) t->setText(s);
}
void set(engine::Text* t, S key) { set(t, AppManager::GetString(key)); }
void show(engine::GameObject* g, bool on) {
    if (g) g->SetActive(on);
}
// The failure's own words under the login's message: what was not reachable, the status, ...
QString withCause(S key) {
    QString text = AppManager::GetString(key);
    const NimboRegistrationHandler* handler = NimboRegistrationHandler::Instance();
    if (handler && !handler->lastCause().empty()) text += "\n" + handler->lastCause().Localised();
    return text;
}
// Paragraphs run right to left in Arabic.
void direction(std::initializer_list<engine::Text*> texts) {
    const bool rtl = CurrentLanguageRunsRightToLeft();
    for (engine::Text* t : texts)
        if (t) t->setRightToLeft(rtl);
}

}  // namespace

// ---- text login -----------------------------------------------------------------------------

void NimboTextLoginController::Setup() {
    show(waitingIndicator, false);
    set(loginStatusText, QString());
    set(serverText, S::NIMBOServer);
    set(serverInputPlaceholderText, S::NIMBOServer);
    set(tokenText, S::NIMBOToken);
    set(tokenInputPlaceholderText, S::NIMBOToken);
    set(startLoginBtnText, S::NIMBOStartLogin);
    set(backToQRBtnText, S::Back_Navigation);
    set(tAndCsBtnText, S::TandCs);
    set(loginBlurb, S::NIMBOTextLoginBlurb);
    set(titleText, S::NIMBOShowTextLogin);
    direction({loginStatusText, loginBlurb, titleText});
    // The fields' own hint texts, for fields drawn without a separate placeholder label.
    if (serverInputField && !serverInputPlaceholderText) serverInputField->setPlaceholder(AppManager::GetString(S::NIMBOServer));
    if (tokenInputField && !tokenInputPlaceholderText) tokenInputField->setPlaceholder(AppManager::GetString(S::NIMBOToken));
}

void NimboTextLoginController::Login() {
    if (!serverInputField || !tokenInputField) return;
    const QString server = serverInputField->text();
    const QString token = tokenInputField->text();
    if (server.isEmpty() || token.isEmpty()) return;
    NimboRegistrationHandler* handler = NimboRegistrationHandler::Instance();
    if (!handler) return;
    show(waitingIndicator, true);
    set(loginStatusText, S::NIMBORegistering);
    // Update keeps the login button disabled while this is set; LoginSuccess and LoginFailed clear
    // it.
    registering_ = true;
    // The screen may be gone by the time the platform answers.
    std::weak_ptr<bool> alive = alive_;
    handler->Register(
        server, token,
        [this, alive](Warnings w) {
            if (alive.lock()) LoginSuccess(w);
            else CompleteLogin(w);
        },
        [this, alive](Errors e) {
            if (alive.lock()) LoginFailed(e);
        });
}

void NimboTextLoginController::LoginSuccess(Warnings warning) {
    registering_ = false;
    show(waitingIndicator, false);
    set(loginStatusText, QString());
    // The token has done its work; it does not stay on screen.
    if (tokenInputField) tokenInputField->setText(QString());
    CompleteLogin(warning);
}

void NimboTextLoginController::LoginFailed(Errors error) {
    registering_ = false;
    show(waitingIndicator, false);
    switch (error) {
        case Errors::REFRESH_TOKEN: set(loginStatusText, withCause(S::NIMBOInvalidToken)); break;
        case Errors::CODE410: set(loginStatusText, S::NIMBOCode410); break;
        case Errors::QRCODE:
        case Errors::OTHER: set(loginStatusText, withCause(S::NIMBOCheckConnection)); break;
    }
}

void NimboTextLoginController::Update() {
    if (!startLoginBtn) return;
    // Blanks don't count as input: a token field holding only spaces leaves the button disabled.
    const bool filled = serverInputField && tokenInputField && !serverInputField->text().trimmed().isEmpty() &&
                        !tokenInputField->text().trimmed().isEmpty();
    startLoginBtn->interactable = filled && !registering_;
}

void NimboTextLoginController::OnDestroy() { *alive_ = false; }

void NimboTextLoginController::CompleteLogin(Warnings warning) {
    engine::PlayerPrefs::SetInt("NimboLoggedIn", 1);
    engine::PlayerPrefs::Save();
    if (warning == Warnings::CODE409) NimboLink::Current().notifyReRegistered = true;
    NimboParticipant::Ensure();
    // Sessions left waiting by an earlier enrolment go now.
    if (AppManager::HasUnsentNimboData() && MenuManager::HasScreen("NimboSubmitDataScreen"))
        MenuManager::ShowScreen("NimboSubmitDataScreen");
    else if (MenuManager::HasScreen("NimboBeginTestScreen"))
        MenuManager::ShowScreen("NimboBeginTestScreen");
}

// ---- QR login -------------------------------------------------------------------------------

NimboQRLoginController::NimboQRLoginController() = default;
// Defined here because the header only declares QRCamera, and the unique_ptr needs the complete
// type to delete it.
NimboQRLoginController::~NimboQRLoginController() = default;

void NimboQRLoginController::Setup() {
    show(waitingIndicator, false);
    registering_ = false;
    set(titleText, S::NIMBOStartScan);
    set(blurbText, S::NIMBOWelcome);
    set(scanBtnText, S::NIMBOStartScan);
    set(choosePictureBtnText, S::NIMBOChooseQRPicture);
    set(useQRTextBtnText, S::NIMBOUseQRText);
    set(textLoginBtnText, S::NIMBOShowTextLogin);
    set(tAndCsBtnText, S::TandCs);
    if (qrTextField) qrTextField->setPlaceholder(AppManager::GetString(S::NIMBOQRText));
    direction({titleText, blurbText, statusText, cameraText});
    set(statusText, QString());
    const auto& cameraAvailable = NimboLink::Current().cameraAvailable;
    const bool camera = cameraAvailable ? cameraAvailable() : QRCamera::Available();
    show(scanBtn, camera);
    if (preview) show(preview->gameObject(), false);
    // Without a camera the participant is told so, and how to go on instead.
    if (camera) set(cameraText, QString());
    else setCameraStatus(S::NIMBONoCamera);
}

// The camera object is kept and only stopped, so a later StartScan can start the same one again.
void NimboQRLoginController::Hide() {
    if (camera_) camera_->Stop();
    if (preview) show(preview->gameObject(), false);
}

bool NimboQRLoginController::scanning() const { return camera_ && camera_->running(); }

void NimboQRLoginController::setStatus(S key) { set(statusText, key); }

void NimboQRLoginController::setCameraStatus(S key) {
    set(cameraText, key);
    // Update hides this label once the preview has a picture, so a new message has to make it
    // visible again.
    show(cameraText ? cameraText->gameObject() : nullptr, true);
}

void NimboQRLoginController::StartScan() {
    if (registering_) return;
    // Created at the first scan, so participants who paste a text or choose a picture never open a
    // camera. If Start fails the object stays, and another press tries it again.
    if (!camera_) camera_ = std::make_unique<QRCamera>();
    if (!camera_->Start()) {
        setCameraStatus(S::NIMBOCameraAccessFailed);
        return;
    }
    // Zero lets Update decode the first frame at once, without waiting out an interval left from
    // an earlier scan.
    nextDecode_ = 0;
    setCameraStatus(S::NIMBOHoldQRCode);
}

void NimboQRLoginController::ChoosePicture() {
    if (registering_) return;
    QString path;
    if (const auto& choosePictureFile = NimboLink::Current().choosePictureFile) {
        path = choosePictureFile();
    } else {
        QStringList patterns;
        for (const QByteArray& format : QImageReader::supportedImageFormats()) patterns << "*." + QString::fromLatin1(format);
        path = QFileDialog::getOpenFileName(nullptr, AppManager::GetString(S::NIMBOChooseQRPicture), QString(),
                                            AppManager::GetString(S::NIMBOStartScan) + " (" + patterns.join(' ') + ")");
    }
    if (!path.isEmpty()) UsePicture(path);
}

void NimboQRLoginController::UsePicture(const QString& path) {
    QImageReader reader(path);
    reader.setAutoTransform(true);  // photos taken sideways
    // An unreadable file gives a null image, for which ReadQRText returns nothing, so it gets the
    // same message as a picture without a code.
    const std::optional<QString> text = ReadQRText(reader.read());
    if (!text || text->trimmed().isEmpty()) {
        setStatus(S::NIMBONoQRCodeInPicture);
        return;
    }
    RegisterQR(*text);
}

void NimboQRLoginController::UseQRText() {
    if (!qrTextField) return;
    const QString text = qrTextField->text().trimmed();
    if (text.isEmpty()) return;
    RegisterQR(text);
}

void NimboQRLoginController::RegisterQR(const QString& text) {
    NimboRegistrationHandler* handler = NimboRegistrationHandler::Instance();
    if (!handler) return;
    // The camera stops before the request goes out. Update decodes whenever the camera is running
    // and doesn't look at registering_, so a code still in view could otherwise be registered a
    // second time.
    if (camera_) camera_->Stop();
    if (preview) show(preview->gameObject(), false);
    show(waitingIndicator, true);
    setStatus(S::NIMBORegistering);
    registering_ = true;
    std::weak_ptr<bool> alive = alive_;
    handler->Register(
        text,
        [this, alive](Warnings w) {
            if (alive.lock()) {
                registering_ = false;
                show(waitingIndicator, false);
                set(statusText, QString());
                if (qrTextField) qrTextField->setText(QString());
            }
            NimboTextLoginController::CompleteLogin(w);
        },
        [this, alive](Errors e) {
            if (alive.lock()) LoginFailed(e);
        });
}

void NimboQRLoginController::LoginFailed(Errors error) {
    registering_ = false;
    show(waitingIndicator, false);
    switch (error) {
        case Errors::QRCODE: setStatus(S::NIMBOInvalidQRCode); break;
        case Errors::REFRESH_TOKEN: set(statusText, withCause(S::NIMBOInvalidToken)); break;
        case Errors::CODE410: setStatus(S::NIMBOCode410); break;
        case Errors::OTHER: set(statusText, withCause(S::NIMBOCheckConnection)); break;
    }
}

void NimboQRLoginController::Update() {
    // The buttons are handled before the camera checks, whose early returns would otherwise leave
    // them stale on a device that isn't scanning.
    if (useQRTextBtn) useQRTextBtn->interactable = !registering_ && qrTextField && !qrTextField->text().trimmed().isEmpty();
    if (choosePictureBtn) choosePictureBtn->interactable = !registering_;
    if (!camera_) return;
    // Tested before running(), because a failed camera may no longer be running, and the return
    // below would then swallow the message.
    if (camera_->failed()) {
        camera_->Stop();
        if (preview) show(preview->gameObject(), false);
        setCameraStatus(S::NIMBOCameraAccessFailed);
        return;
    }
    if (!camera_->running()) return;
    const std::optional<QImage> frame = camera_->TakeFrame();
    if (!frame) return;
    if (preview) {
        // Only the preview is scaled, a 1280x720 frame to 640x360; the decoder gets the full
        // frame, where small codes keep their detail.
        preview->setSprite(engine::Sprite::FromImage(frame->scaled(640, 640, Qt::KeepAspectRatio), "camera"));
        show(preview->gameObject(), true);
        show(cameraText ? cameraText->gameObject() : nullptr, false);
    }
    // Reading a code takes a while: a few pictures a second are plenty.
    if (engine::Time::realtimeSinceStartup < nextDecode_) return;
    // The preview follows each frame, but decoding is spaced out: after a read at 10.00 s, a frame
    // at 10.10 s is only shown, and the next read comes at 10.25 s or later.
    nextDecode_ = engine::Time::realtimeSinceStartup + kDecodeInterval;
    // A frame without a code, or with a blank one, is no error: scanning simply goes on with the
    // next.
    if (const std::optional<QString> text = ReadQRText(*frame); text && !text->trimmed().isEmpty()) RegisterQR(*text);
}

void NimboQRLoginController::OnDestroy() {
    *alive_ = false;
    if (camera_) camera_->Stop();
}

}  // namespace veska

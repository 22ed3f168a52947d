#pragma once
// Enrolment screens of the research-platform edition: the text login (server address and token)
// and the QR login (camera scan, a picture of the code, or its pasted text). Both hand what they
// got to the registration handler and end the same way: logged in, the device's participant
// ready, and the begin-test screen shown.
#include <QString>
#include <functional>
#include <memory>

#include "app/localisation/strings.h"
#include "engine/object.h"
#include "platform_link/nimbo_registration_handler.h"

namespace engine {
class Button;
class Image;
class InputField;
class Text;
}  // namespace engine

namespace veska {

class QRCamera;

class NimboTextLoginController : public engine::Behaviour {
public:
    engine::InputField* serverInputField = nullptr;
    engine::InputField* tokenInputField = nullptr;
    engine::Text* loginStatusText = nullptr;
    engine::Text* serverInputPlaceholderText = nullptr;
    engine::Text* tokenInputPlaceholderText = nullptr;
    engine::Text* serverText = nullptr;
    engine::Text* tokenText = nullptr;
    engine::Text* startLoginBtnText = nullptr;
    engine::Text* backToQRBtnText = nullptr;
    engine::Text* tAndCsBtnText = nullptr;
    engine::Text* loginBlurb = nullptr;
    engine::Text* titleText = nullptr;
    engine::GameObject* waitingIndicator = nullptr;
    // Usable only with both fields filled and no registration running.
    engine::Button* startLoginBtn = nullptr;

    void Setup();
    void Login();
    void LoginSuccess(NimboRegistrationHandler::Warnings warning);
    void LoginFailed(NimboRegistrationHandler::Errors error);
    void Update() override;
    void OnDestroy() override;

    bool registering() const { return registering_; }
    // What every successful enrolment does: "NimboLoggedIn", the re-registration note, the
    // device's participant, and on to the begin-test screen.
    static void CompleteLogin(NimboRegistrationHandler::Warnings warning);

private:
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool registering_ = false;
};

class NimboQRLoginController : public engine::Behaviour {
public:
    engine::Text* titleText = nullptr;
    engine::Text* blurbText = nullptr;
    engine::Text* statusText = nullptr;  // registration and picture messages
    engine::Text* cameraText = nullptr;  // what the camera is doing, or that there is none
    engine::Text* scanBtnText = nullptr;
    engine::Text* choosePictureBtnText = nullptr;
    engine::Text* useQRTextBtnText = nullptr;
    engine::Text* textLoginBtnText = nullptr;
    engine::Text* tAndCsBtnText = nullptr;
    engine::GameObject* scanBtn = nullptr;  // only where the device has a camera
    engine::InputField* qrTextField = nullptr;
    engine::Button* useQRTextBtn = nullptr;
    engine::Button* choosePictureBtn = nullptr;
    engine::GameObject* waitingIndicator = nullptr;
    engine::Image* preview = nullptr;  // what the camera sees while scanning

    // Seconds between two reads of the camera picture.
    static constexpr double kDecodeInterval = 0.25;

    NimboQRLoginController();
    ~NimboQRLoginController() override;

    void Setup();
    // The screen went away: the camera goes off.
    void Hide();
    void StartScan();
    void ChoosePicture();
    // Reads the QR code in a picture file and registers with its text.
    void UsePicture(const QString& path);
    void UseQRText();
    // Register(QRString, …) with the scanned, read or pasted text.
    void RegisterQR(const QString& text);
    void LoginFailed(NimboRegistrationHandler::Errors error);
    void Update() override;
    void OnDestroy() override;

    bool scanning() const;
    bool registering() const { return registering_; }

private:
    void setStatus(Strings::S key);
    void setCameraStatus(Strings::S key);
    std::unique_ptr<QRCamera> camera_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool registering_ = false;
    double nextDecode_ = 0;
};

}  // namespace veska

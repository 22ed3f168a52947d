#pragma once
// Components whose look settles over several frames after their screen is shown (drop-in
// buttons, fades) can jump straight to the settled look, e.g. for a screenshot of one screen.
namespace veska {

class SnapsToShown {
public:
    virtual ~SnapsToShown() = default;
    virtual void SnapToShown() = 0;
};

}  // namespace veska

#pragma once
// Told when a busy overlay finished hiding.

class CVSocialProgressHUD;

class CVSocialProgressHUDDelegate {
public:
    virtual ~CVSocialProgressHUDDelegate() = default;
    virtual void hudWasHidden(CVSocialProgressHUD& hud) = 0;
};

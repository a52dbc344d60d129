#pragma once
// The plain registration form: the same fields and checks as the
// registration screen, always in registration mode, but a submitted form
// only shows the site's answer (no login follows), and its back button
// dismisses the screen instead of returning to the root.

#include "community/account/M0001RegisterView.h"

class M0001ForgetPass : public M0001RegisterView {
public:
    M0001ForgetPass();

protected:
    void registrationReplied(
        const ProductSiteCall::Reply& reply, const std::string& mobile, const std::string& password) override;
};

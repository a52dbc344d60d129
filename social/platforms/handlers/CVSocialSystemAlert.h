#pragma once
// The alert a handler shows when the system cannot do what was chosen
// (no mail account, no texts, no share sheet): title and message from the
// string table "CVSocialLocalizable" with their defaults, one "好" button.

class CVSocialSystemAlert {
public:
    static void show(
        const char* titleKey, const char* titleDefault, const char* messageKey, const char* messageDefault);
};

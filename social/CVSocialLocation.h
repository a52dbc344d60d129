#pragma once
// A place attached to a share or a comment, in degrees.

struct CVSocialLocation {
    double latitude { 0 };
    double longitude { 0 };
    bool operator==(const CVSocialLocation&) const = default;
};

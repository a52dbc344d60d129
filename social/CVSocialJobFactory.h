#pragma once
// The request table of the sharing service: from an action number and the
// caller's parameters to a job's path, method and plain fields.
//
//  0 comment          POST   comment/add/<ak>/<ek>/              (multipart with a picture)
//  1 like             POST   like/update/<ak>/<ek>/
//  2 comment list     GET    comment/get/<ak>/<ek>/?Q
//  3 bar data         GET    bar/get/<ak>/?Q
//  4 share one        POST   share/add/<ak>/<ek>/                (multipart with a picture)
//  5 multi-share      POST   share/multi_add/<ak>/<ek>/          (multipart with a picture)
//  6 bind             POST   comment/binding/<ak>/
//  7 unbind           POST   comment/unbinding/<ak>/
//  8 remove auth      POST   share/auth_delete/<ak>/
//  9 auth page        none   share/auth/<ak>/<ek>?Q              (the web login loads it)
// 10 account          GET    user/profile/get/<ak>/<uid>/?Q
// 11 profile          GET    share/userinfo/<ak>/<usid>/?Q
// 12 friends          GET    share/friends/<ak>/<usid>/?Q
// 13 follow           POST   share/follow/<ak>/<usid>/
// 14 custom account   POST   /user/custom_account/<ak>/<uid>/
// 15 upload token     POST   /share/token/<ak>/
// 16 app keys read    GET    /share/keysecret/<ak>/?Q
// 17 token check      GET    share/validate_token/<ak>/?Q
// 18 op counters      POST   /app/oper/<ak>/
// 19 app keys upload  POST   /share/keysecret/<ak>/
//
// Q is the common parameters as query text plus the action's pairs; POST
// actions carry the common parameters and theirs as a dictionary. Pairs and
// path ids go as they are, by the common parameters' rule (CVSBaseEntity::
// appendPair): a pair that would break the query is left out, a path id
// that would break the path makes no job (both logged); the bar's title
// alone keeps its percent escapes (free text), and the descriptor comes
// escaped.
// Main thread only.

#include "social/CVSocialJob.h"
#include "social/CVSocialJobParameters.h"

#include <cstdint>
#include <memory>
#include <string>

class CVSocialJobFactory {
public:
    // None when no app key is set (logged).
    static std::shared_ptr<CVSocialJob> createSocialJob(std::int32_t action, CVSocialJobParameters parameters);
    // A job with only its action and parameters.
    static std::shared_ptr<CVSocialJob> createVirtualSocialJob(std::int32_t action, CVSocialJobParameters parameters);
    // The current bar entity's key, or "-1".
    static std::string getEntityKey();
};

// HybridStart::RespondObject: the SSO reply of "ssoGetServerList" (32 JSON fields, by field name).
#pragma once

#include "launcher/HybridStart.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ZorvaHybrid {

struct HybridStart::RespondObject {
    bool succ = false;
    int32_t err = 0;
    int32_t err_t = 0;
    std::optional<std::string> err_text;
    int32_t ai = 0;
    int32_t action = 0;
    std::optional<std::string> au_k;
    int64_t uid = 0;
    std::optional<std::string> s_url;
    std::optional<std::string> s_url_6;
    std::optional<std::vector<std::string>> s_url_list;
    std::optional<std::string> bd_url;
    std::optional<std::vector<std::string>> bd_url_list;
    std::optional<std::string> s_h_url;
    std::optional<std::string> c_d_url;
    std::optional<std::string> mf_d;
    std::optional<std::string> mf_d_md5;
    std::optional<std::string> mf_d_m;
    std::optional<std::string> ext0;
    std::optional<std::string> up_icon;
    std::optional<std::string> down_icon;
    std::optional<std::string> down_sound;
    std::optional<std::string> vt_uid;
    std::optional<std::string> pay_url;
    bool crn = false;
    bool ck_bd = false;
    bool autoGC = false;
    int32_t bundle_size = 0;
    bool n_v_res = false;
    bool open_log = false;
    bool skad = false;
    bool att = false;

    // One line: every field as "label=value" in field order, lists joined by ",".
    std::string Print() const;
    // The reply in a JSON object text; a member that is missing, null or of another type keeps its default.
    // None when the text is not a JSON object.
    static std::optional<RespondObject> FromJson(const std::string& text);
};

} // namespace ZorvaHybrid

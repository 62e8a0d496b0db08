# Build settings shared by the native code and the page: one JSON file, read here into a generated header.

set(QUARN_BUILD_SETTINGS_FILE ${PROJECT_SOURCE_DIR}/config/build-settings.json)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QUARN_BUILD_SETTINGS_FILE})
file(READ ${QUARN_BUILD_SETTINGS_FILE} quarn_settings_json)

function(quarn_setting out key)
  string(JSON value ERROR_VARIABLE err GET "${quarn_settings_json}" ${key})
  if(err)
    message(FATAL_ERROR "build settings: ${key}: ${err}")
  endif()
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

quarn_setting(QUARN_SETTING_ADMIN_ORIGIN admin_origin)
quarn_setting(QUARN_SETTING_MANAGED_KEY_PLACEHOLDER managed_key_placeholder)
quarn_setting(QUARN_SETTING_CODEX_DOWNLOAD_HOST codex_download_host)
quarn_setting(QUARN_SETTING_DEFAULT_GATEWAY_BASE_URL default_gateway_base_url)
quarn_setting(QUARN_SETTING_OPENAI_API_BASE_URL openai_api_base_url)
quarn_setting(QUARN_SETTING_CODEX_ARCHIVE_PUBLIC_KEY codex_archive_public_key)
quarn_setting(QUARN_SETTING_DOWNLOAD_ORIGIN download_origin)
quarn_setting(QUARN_SETTING_CHANGELOG_URL changelog_url)
quarn_setting(QUARN_SETTING_CODEX_INSTALL_PAGE_URL codex_install_page_url)
quarn_setting(QUARN_SETTING_UPDATE_PUBLIC_KEY update_public_key)
quarn_setting(QUARN_SETTING_GATEWAY_PROBE_HOST gateway_probe_host)
# The download server's host name for the diagnostic probes; the download origin's host unless set.
string(JSON QUARN_SETTING_DOWNLOAD_PROBE_HOST ERROR_VARIABLE quarn_no_probe_host GET "${quarn_settings_json}"
  download_probe_host)
if(quarn_no_probe_host)
  string(REGEX REPLACE "^[A-Za-z][A-Za-z0-9+.-]*://([^/:?#]*).*$" "\\1" QUARN_SETTING_DOWNLOAD_PROBE_HOST
    "${QUARN_SETTING_DOWNLOAD_ORIGIN}")
endif()
quarn_setting(QUARN_SETTING_BYOK_ZAI_HOST byok_zai_host)
quarn_setting(QUARN_SETTING_BYOK_GLM_HOST byok_glm_host)
quarn_setting(QUARN_SETTING_BYOK_DEEPSEEK_HOST byok_deepseek_host)
quarn_setting(QUARN_SETTING_BYOK_OPENAI_HOST byok_openai_host)
quarn_setting(QUARN_SETTING_SUPPORT_MAIL_ADDRESS support_mail_address)

set(QUARN_GENERATED_DIR ${PROJECT_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/build_settings.hpp.in ${QUARN_GENERATED_DIR}/build_settings.hpp @ONLY)
add_library(quarn_build_settings INTERFACE)
target_include_directories(quarn_build_settings INTERFACE ${QUARN_GENERATED_DIR})

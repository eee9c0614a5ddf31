# Settings that tie the program to outside services. The defaults are the
# production values; tests build their own values into the code under test
# as parameters, never by changing these.
set(OMBRIX_UPDATE_HOST "updates.ombrix.example" CACHE STRING "update server host")
set(OMBRIX_UPDATE_PUBKEY "RWQAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA" CACHE STRING "update public key (minisign .pub, base64 of the whole file)")
set(OMBRIX_FEEDBACK_DSN "https://00000000000000000000000000000000@feedback.ombrix.example/6" CACHE STRING "feedback DSN")
set(OMBRIX_ANALYTICS_HOST "analytics.ombrix.example" CACHE STRING "analytics collect host")
set(OMBRIX_ANALYTICS_MEASUREMENT_ID "G-0000000000" CACHE STRING "analytics measurement id")
set(OMBRIX_ANALYTICS_API_SECRET "0000000000000000000000" CACHE STRING "analytics API secret")
set(OMBRIX_BRAND_DOCS "https://docs.ombrix.example/" CACHE STRING "brand link: docs")
set(OMBRIX_BRAND_COMMUNITY "https://community.ombrix.example/" CACHE STRING "brand link: community")
set(OMBRIX_BRAND_DOWNLOAD "https://ombrix.example/download" CACHE STRING "brand link: download")
set(OMBRIX_BRAND_WEBSITE "https://ombrix.example/" CACHE STRING "brand link: website")
configure_file(${CMAKE_CURRENT_LIST_DIR}/settings.hpp.in ${PROJECT_BINARY_DIR}/generated/settings.hpp @ONLY)

# Settings that tie the program to outside services. The defaults are the
# production values; tests build their own values into the code under test
# as parameters, never by changing these.
set(OMBRIX_UPDATE_HOST "updates.ombrix.example" CACHE STRING "update server host")
# A stand-in key made for development (its secret half was destroyed): a
# release build passes the publisher's own key here.
set(OMBRIX_UPDATE_PUBKEY "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgQzM4RjkzRkI3ODlCREQzRQpSV1ErM1p0NCs1T1B3eXlmTk5NWW12WFhoS0lZeGhVRk1oZ1JwMXc5L2hMVG85OGxwMkdSbnp0dgo=" CACHE STRING "update public key (minisign .pub, base64 of the whole file)")
set(OMBRIX_FEEDBACK_DSN "https://00000000000000000000000000000000@feedback.ombrix.example/6" CACHE STRING "feedback DSN")
set(OMBRIX_ANALYTICS_HOST "analytics.ombrix.example" CACHE STRING "analytics collect host")
set(OMBRIX_ANALYTICS_MEASUREMENT_ID "G-0000000000" CACHE STRING "analytics measurement id")
set(OMBRIX_ANALYTICS_API_SECRET "0000000000000000000000" CACHE STRING "analytics API secret")
set(OMBRIX_BRAND_DOCS_HOST "docs.ombrix.example" CACHE STRING "brand link: documentation site host")
set(OMBRIX_BRAND_COMMUNITY_LINK "https://community.ombrix.example/join/ombrix-plus" CACHE STRING "brand link: community group invitation")
set(OMBRIX_BRAND_WEBSITE_HOST "ombrix.example" CACHE STRING "brand link: product website host")
configure_file(${CMAKE_CURRENT_LIST_DIR}/settings.hpp.in ${PROJECT_BINARY_DIR}/generated/settings.hpp @ONLY)

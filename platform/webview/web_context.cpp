/*
 * Sets up the WebKit context that the windows share: website data and cache directories, the
 * ombrix scheme answered by the AssetServer, and optional WebDriver automation. WebKit callbacks
 * receive pointers to the server_ and options_ members, so the object must stay at its address.
 * Copying is deleted, and no move is declared.
 */
#include "platform/webview/web_context.hpp"

#include <webkit2/webkit2.h>

namespace platform::webview {
namespace {

void finish(WebKitURISchemeRequest* request, const Response& answer) {
  // g_bytes_new copies the body, so the Response may go away once this returns.
  GBytes* bytes = g_bytes_new(answer.body.data(), answer.body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, answer.body.size());
  webkit_uri_scheme_response_set_status(response, answer.status, nullptr);
  webkit_uri_scheme_response_set_content_type(response, answer.content_type.c_str());
  // The response takes ownership of the header list, which is why it is not freed here.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : answer.headers)
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
  const auto& server = *static_cast<const AssetServer*>(data);
  GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_NONE, nullptr);
  bool ours = uri && g_strcmp0(g_uri_get_host(uri), "localhost") == 0;
  finish(request, ours ? server.serve(g_uri_get_path(uri))
                       : Response{.status = 404, .content_type = "text/plain", .body = "not found"});
  if (uri) g_uri_unref(uri);
}

WebKitWebView* automation_view(WebKitAutomationSession*, gpointer data) {
  return (*static_cast<std::function<WebKitWebView*()>*>(data))();
}

void automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto& options = *static_cast<WebContextOptions*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, options.product_name.c_str());
  webkit_application_info_set_version(info, options.version.major, options.version.minor, options.version.patch);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  // The session calls the stored function each time it needs a view.
  g_signal_connect(session, "create-web-view", G_CALLBACK(automation_view), &options.automation_view);
}

}  // namespace

bool is_own_page(std::string_view uri) { return uri.starts_with(page_origin); }

WebContext::WebContext(const Context& context, WebContextOptions options)
    : server_(context.assets, policy_text(context.config.csp)), options_(std::move(options)) {
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", options_.storage_dir.c_str(),
      "base-cache-directory", options_.cache_dir.c_str(), nullptr);
  context_ = webkit_web_context_new_with_website_data_manager(data);
  // The context holds its own reference to the data manager.
  g_object_unref(data);

  std::string name(scheme);
  // There is no destroy notify because the server is a member and lives as long as this object.
  webkit_web_context_register_uri_scheme(context_, name.c_str(), serve, &server_, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, name.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, name.c_str());

  if (options_.automation) {
    webkit_web_context_set_automation_allowed(context_, TRUE);
    g_signal_connect(context_, "automation-started", G_CALLBACK(automation_started), &options_);
  }
}

WebContext::~WebContext() { g_object_unref(context_); }

}  // namespace platform::webview

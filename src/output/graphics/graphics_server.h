#pragma once
// "GraphicsServer": the broadcast graphics' own server, for OBS browser
// sources. On a thread of its own it serves the pages over HTTP and keeps
// each page's state socket up to date from the on-air state, which any
// thread feeds without waiting: a slow or hung page costs only itself.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "output/graphics/graphics_files.h"
#include "output/graphics/graphics_hub.h"
#include "output/graphics/graphics_on_air.h"
#include "output/graphics/graphics_settings.h"

namespace tamsel {

// 32 hex digits, new for each run, so that a page notices a restart.
std::string new_graphics_run_id();

class GraphicsServer {
 public:
  using Report = std::function<void(const GraphicsPages&)>;

  GraphicsServer(GraphicsSettings settings, GraphicsFolders folders, std::function<void(const std::string&)> log,
                 GraphicsLimits limits = {});
  // Stops the thread; the pages connected lose the server and come back to
  // the next one by themselves.
  ~GraphicsServer();
  GraphicsServer(const GraphicsServer&) = delete;
  GraphicsServer& operator=(const GraphicsServer&) = delete;

  // Told on the server's thread whenever the pages' report changes; set before start().
  void set_report(Report report);
  // Listens on the settings' host and port (port 0: one the system picks)
  // and starts the thread; false with `error` saying why when it cannot.
  bool start(std::string& error);
  // The port listened on; 0 before start().
  unsigned short port() const { return port_; }
  const GraphicsSettings& settings() const { return settings_; }
  const GraphicsFolders& folders() const { return folders_; }

  // Any thread.
  GraphicsOnAir& on_air() { return on_air_; }

 private:
  class Listener;

  const GraphicsSettings settings_;
  const GraphicsFolders folders_;
  const std::function<void(const std::string&)> log_;
  const GraphicsLimits limits_;
  GraphicsOnAir on_air_;
  Report report_;
  unsigned short port_ = 0;
  std::unique_ptr<Listener> listener_;
  std::thread thread_;
};

}  // namespace tamsel

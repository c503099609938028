// Asio, Asio's TLS layer and Beast compiled once for the whole program, so
// the files that use them stay quick to build.
#include <boost/asio/impl/src.hpp>
#include <boost/asio/ssl/impl/src.hpp>
#include <boost/beast/src.hpp>

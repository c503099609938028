#pragma once
// Presses the Connections dialog's OK or Cancel as the operator would.
#include <QDialogButtonBox>
#include <QTest>

#include "app/connections_dialog.h"

namespace tamsel::testing {

inline void press(ConnectionsDialog& dialog, QDialogButtonBox::StandardButton which) {
  QTest::mouseClick(dialog.findChild<QDialogButtonBox*>()->button(which), Qt::LeftButton);
}

}  // namespace tamsel::testing

/*
 * Builds the window's commands as QActions, decides from a TCommandState which of them are
 * enabled, and mirrors an action on tool buttons and popup menu items. Add must register an action
 * before ShowOnButton or AddPopupItem use it; Update then enables each registered action, and the
 * popup items follow the action through its changed signal.
 */
#include "explorer/CommandActions.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QToolButton>
#include <QWidget>

#include "explorer/Glyphs.h"

// Cancel is the only command enabled while a task runs; with TaskRunning false, Cancel is disabled
// and the others fall to the switch.
bool CommandEnabled(TCommand command, const TCommandState& state) {
  if (command == TCommand::Cancel) return state.TaskRunning;
  if (state.TaskRunning) return false;
  switch (command) {
    case TCommand::ListAgain:
      return state.FolderToListAgain;
    // Commands of the popups that would do nothing at all.
    case TCommand::ZoomToFit:
      return state.RowsListed;
    case TCommand::OpenContainingFolder:
    case TCommand::CopyPath:
      return state.RowsSelected;
    default:
      return true;
  }
}

TCommandActions::TCommandActions(QWidget* window) : QObject(window) {}

QAction* TCommandActions::Add(TCommand command, const char* name, const QString& text,
                              const QIcon& icon, bool checkable, const QString& buttonText) {
  auto* action = new QAction(icon, text, parent());
  action->setObjectName(QLatin1String(name));
  action->setCheckable(checkable);
  const QString shortText = buttonText.isEmpty() ? text : buttonText;
  action->setIconText(shortText);
  action->setToolTip(shortText);
  // Update skips commands whose slot was never filled by Add.
  FActions[std::size_t(command)] = action;
  return action;
}

void TCommandActions::ShowOnButton(TCommand command, QToolButton* button) const {
  QAction* action = Action(command);
  button->setDefaultAction(action);
  // Toggling the button sets the action's check state.
  if (action->isCheckable())
    connect(button, &QAbstractButton::toggled, action, &QAction::setChecked);
}

QAction* TCommandActions::AddPopupItem(QMenu* menu, const char* name, TCommand command) const {
  QAction* action = Action(command);
  QAction* item = menu->addAction(QString());
  item->setObjectName(QLatin1String(name));
  item->setCheckable(action->isCheckable());
  // The check mark is drawn into the icon: styles show a checked item with an icon only by a
  // faint frame around it.
  auto follow = [item, action, iconKey = qint64(-1)]() mutable {
    item->setText(action->text());
    if (action->icon().cacheKey() != iconKey) {
      iconKey = action->icon().cacheKey();
      item->setIcon(action->isCheckable() ? CheckableIcon(action->icon()) : action->icon());
    }
    item->setChecked(action->isChecked());
    item->setEnabled(action->isEnabled());
  };
  follow();
  // Re-syncs text, icon, check and enabled state on each change of the action.
  connect(action, &QAction::changed, item, follow);
  // A click on the item triggers the action itself, so its own handlers and check toggling run.
  connect(item, &QAction::triggered, action, [action] { action->trigger(); });
  return item;
}

void TCommandActions::Update(const TCommandState& state) const {
  for (int command = 0; command < kCommandCount; ++command) {
    if (QAction* action = FActions[std::size_t(command)])
      action->setEnabled(CommandEnabled(TCommand(command), state));
  }
}

// The routing screen's highlighted rows, offscreen: "Verificar Endereços" on "Pendentes" and the sent orders
// that wait too long for a manifest on "Enviados", each with its reason as the row's tooltip.

#include "routing_screen/core/selectable_list_model.h"
#include "routing_screen/widgets/list_grid.h"
#include "routing_screen/widgets/tf_integracao_pedidos_roteirizacao.h"
#include "shell/core/database.h"
#include "support/scripted_ui.h"
#include "support/test_database.h"

#include <QBrush>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>

using namespace routing;
using routing::test::ScriptedUi;
using routing::test::TestDatabase;

namespace {

enum Tab { Pendentes, Inconsistentes, Enviados };

struct Fixture {
    TestDatabase testDb;
    Database db;
    ScriptedUi ui;
    std::unique_ptr<TF_IntegracaoPedidosRoteirizacao> screen;

    Fixture()
    {
        db.attach(testDb.connection());
        testDb.execScript(QStringLiteral(ROUTING_SOURCE_DIR "/tests/routing_screen/fixture.sql"));
        db.run(QStringLiteral("SELECT valto.pkg_valto_set_empresa(10)"));
        screen = std::make_unique<TF_IntegracaoPedidosRoteirizacao>(db, ui);
        screen->show();
        screen->setPeriod(QDate(2026, 11, 1), QDate(2026, 11, 30));
    }

    // The row's note as the grid shows it (through its filter), and whether it is drawn highlighted.
    std::pair<QString, bool> shown(const char* gridName, qlonglong order) const
    {
        const ListGrid* grid = screen->grid(QLatin1String(gridName));
        const QAbstractItemModel* model = grid->model();
        const int orderColumn = grid->sourceColumn(QStringLiteral("SEQUENCIAL_PEDIDO"));
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->index(row, orderColumn).data(Qt::EditRole).toLongLong() != order)
                continue;
            const QModelIndex cell = model->index(row, grid->sourceColumn(QStringLiteral("CIDADE")));
            const QVariant background = cell.data(Qt::BackgroundRole);
            return {cell.data(Qt::ToolTipRole).toString(),
                    background.isValid() &&
                        background.value<QBrush>().color() == SelectableListModel::attentionColor()};
        }
        return {QStringLiteral("(not listed)"), false};
    }
};

using Shown = std::pair<QString, bool>;

} // namespace

class TestScreenHighlights : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void addressCheckHighlightsThePendingOrdersItCannotPlace()
    {
        Fixture f;
        // 1015 goes to the client's place in Curitiba, which loses its CEP; the other orders go to the client.
        f.testDb.exec(QStringLiteral("UPDATE valto_fin.local_entrega SET cep = NULL, cidade = ' ' "
                                     "WHERE sequencial_local_entrega = 500"));
        f.screen->B_LocalizarClick();
        auto* button = f.screen->findChild<QPushButton*>(QStringLiteral("btnVerificarEnderecos"));
        QVERIFY(button && button->isVisible());
        button->click();
        QCOMPARE(f.shown("cxGridPendentesDBTV", 1015), Shown(QStringLiteral("CEP ausente\nCidade ausente"), true));
        QCOMPARE(f.shown("cxGridPendentesDBTV", 1001), Shown(QString(), false));
        QCOMPARE(f.ui.texts(MessageKind::Warning),
                 QStringList{QStringLiteral("1 de 7 pedidos pendentes têm problemas no endereço de entrega: estão "
                                            "destacados na lista, com o motivo na dica da linha.")});
        // A new search shows the list as it is now: unchecked.
        f.screen->B_LocalizarClick();
        QCOMPARE(f.shown("cxGridPendentesDBTV", 1015), Shown(QString(), false));
    }

    void addressCheckWithNothingToTell()
    {
        Fixture f;
        f.screen->VerificarEnderecos();
        QCOMPARE(
            f.ui.texts(MessageKind::Information),
            QStringList{QStringLiteral("Não há pedidos pendentes na lista para verificar: localize-os primeiro.")});
        f.screen->B_LocalizarClick();
        f.screen->VerificarEnderecos();
        QCOMPARE(f.ui.texts(MessageKind::Information).last(),
                 QStringLiteral("Os endereços de entrega dos 7 pedidos pendentes podem ser localizados pelo "
                                "roteirizador."));
        QCOMPARE(f.shown("cxGridPendentesDBTV", 1001), Shown(QString(), false));
    }

    void sentOrdersWaitingForTheirManifestAreHighlighted()
    {
        Fixture f;
        // 1008 was sent three days ago, at 08:30, and has no manifest yet; 1017 yesterday; 1007 before send
        // times were kept.
        f.testDb.exec(QStringLiteral(
            "INSERT INTO valto_mat.integracao_pedido_envio (sequencial_pedido, enviado_em) VALUES\n"
            "    (1008, date_trunc('day', valto.sysdate()) - INTERVAL '3 days' + INTERVAL '8 hours 30 minutes'),\n"
            "    (1017, valto.sysdate() - INTERVAL '1 day')"));
        const QDate threeDaysAgo = f.db.DataHoraServidor().date().addDays(-3);
        f.screen->pgPedidos()->setCurrentIndex(Enviados);
        f.screen->B_LocalizarClick();
        QCOMPARE(f.shown("cxGridEnviadosDBTV", 1008),
                 Shown(QStringLiteral("Enviado em %1 08:30 e ainda sem romaneio")
                           .arg(threeDaysAgo.toString(QStringLiteral("dd/MM/yyyy"))),
                       true));
        QCOMPARE(f.shown("cxGridEnviadosDBTV", 1017), Shown(QString(), false));
        QCOMPARE(f.shown("cxGridEnviadosDBTV", 1007), Shown(QString(), false));
        // The cancelled order keeps its red text.
        QCOMPARE(f.screen->Q_PedidosEnviados().index(0, 3).data(Qt::ForegroundRole).value<QColor>(), QColor(255, 0, 0));
    }
};

QTEST_MAIN(TestScreenHighlights)
#include "tst_screen_highlights.moc"

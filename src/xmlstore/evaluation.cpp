// XPath evaluation on the store's document and node counting: every
// evaluation of the query, the set engine and deletion goes through here,
// each in a fresh context unless the caller hands one in, with the
// document's namespace prefixes bound.
#include <libxml/xpath.h>

#include "namespaces.h"
#include "pathgrammar.h"
#include "xmlloaderimpl.h"

namespace {

// On a large file streaming is several times slower than the ordinary
// evaluator for the paths a configuration script names. A parenthesised
// expression selects the same nodes and always takes the ordinary evaluator.
XString evaluable(const XString& expression) {
    return isStreamedChildPath(expression) ? "(" + expression + ")" : expression;
}

}  // namespace

bool XMLLoaderImpl::evalToContextAndObj(const XString& expression, xmlXPathContextPtr& context,
                                        xmlXPathObjectPtr& object) const {
    auto trace = logger.getFunctor<Logger::Id>("evalToContextAndObj");
    object = nullptr;
    // Without a document there is nothing to evaluate against.
    if (!doc) {
        trace(LOG_ERR, "No document to evaluate ", expression);
        return false;
    }
    if (!context) context = xmlXPathNewContext(doc.get());
    if (!context) {
        trace(LOG_ERR, "Could not create xpath context");
        return false;
    }
    // Paths may name nodes in namespaces with the document's own prefixes.
    bindDocumentPrefixes(context, doc.get(), expression);
    object = xmlXPathEvalExpression(evaluable(expression), context);
    if (object) return true;
    trace(LOG_ERR, "Failed to evaluate expression ", expression);
    xmlXPathFreeContext(context);
    context = nullptr;
    return false;
}

bool XMLLoaderImpl::evaluate(const XString& expression, Evaluation& evaluation) const {
    xmlXPathContextPtr context = evaluation.context.release();
    xmlXPathObjectPtr object = nullptr;
    bool ok = evalToContextAndObj(expression, context, object);
    evaluation.context.reset(context);
    evaluation.object.reset(object);
    return ok;
}

bool XMLLoaderImpl::tracesEvaluations() {
    return logger.writes("evalToContextAndObj", LOG_T) || logger.writes("countNodes", LOG_T);
}

unsigned int XMLLoaderImpl::countForReuse(const XString& expression, Evaluation& evaluation) const {
    evaluation = Evaluation();
    if (tracesEvaluations()) return countNodes(expression);
    if (!evaluate(expression, evaluation)) return 0;
    return static_cast<unsigned int>(evaluation.count());
}

unsigned int XMLLoaderImpl::countNodes(const XString& expression) const {
    auto trace = logger.getFunctor<Logger::Id>("countNodes");
    trace(LOG_T, "Counting: ", expression);
    Evaluation evaluation;
    if (!evaluate(expression, evaluation)) return 0;
    return evaluation.count();
}

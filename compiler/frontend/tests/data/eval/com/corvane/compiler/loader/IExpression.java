package com.corvane.compiler.loader;

// The evaluation class the debugger's expression compiler writes.
public interface IExpression {
    Object eval(IEvaluatorContext context);
}

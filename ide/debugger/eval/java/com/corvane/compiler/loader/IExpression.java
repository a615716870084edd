package com.corvane.compiler.loader;

// The evaluation class the expression compiler writes: one method that
// computes the expression against a handle on the stopped frame.
public interface IExpression {
    Object eval(IEvaluatorContext context);
}
